// INT 16h over the BIOS's key buffer.
#include "vpc_keyboard.h"

#include <deque>

#include "ports_and_interrupts.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_wait.h"

namespace vpc {
namespace {

struct KeyboardState {
    std::deque<uint16_t> keys;
    UnitPoll status_poll;        // AH=01h: a key's arrival or removal is news to it
    uint64_t status_access = 0;  // the access that last asked AH=01h
};

// A stored key as INT 16h functions 00h and 01h give it, as a PC BIOS does: false for the
// keys only the enhanced functions 10h and 11h report (scan codes above 84h, such as F11 and
// F12, and those marked with character F0h), which these functions drop; the grey keys'
// E0h is translated to what a keyboard without them would have sent.
bool for_plain_functions(uint16_t& key) {
    const uint8_t scan = static_cast<uint8_t>(key >> 8);
    const uint8_t character = static_cast<uint8_t>(key);
    if (scan == 0xE0) {  // keypad Enter and keypad slash
        key = static_cast<uint16_t>((character == 0x0D || character == 0x0A ? 0x1C00 : 0x3500) |
                                    character);
        return true;
    }
    if (scan > 0x84 || (character == 0xF0 && scan != 0)) return false;
    if (character == 0xE0 && scan != 0) key = static_cast<uint16_t>(scan << 8);
    return true;
}

// Key status once there are keys: those the function may not report leave the buffer, and the
// first that it may stays there.
uint16_t report_first(KeyboardState& k, IntRegs& regs) {
    while (!k.keys.empty()) {
        uint16_t key = k.keys.front();
        if (for_plain_functions(key)) {
            regs.ax = key;
            return 0;
        }
        k.keys.pop_front();
        poll_news(k.status_poll);
    }
    return FLAG_ZERO;
}

KeyboardState& keyboard() {
    static KeyboardState k;
    return k;
}

// Before the key status is given. On the virtual clock a poll costs a fine-clock unit, as
// the timing of every test counts on. On the real clock the host sleeps through what the
// program cannot see: asked again with nothing else asked since, only a key can change the
// answer; asked within a wait the program has named, nothing it polls changes before the
// wait's end unless a key comes. Otherwise the answer moves on once a unit.
void wait_for_news(KeyboardState& k) {
    const uint64_t previous = k.status_access;
    k.status_access = access_count();
    if (clock_is_virtual() || !k.keys.empty()) {
        poll_once_per_unit(k.status_poll);
        return;
    }
    const auto key_came = [&k] { return !k.keys.empty(); };
    const uint64_t due = hinted_due();
    if (previous + 1 == k.status_access && last_other_access() < previous) {
        idle_until(NEVER, key_came);
    } else if (due != NEVER && due > clock_now()) {
        idle_until(due, key_came);
    } else {
        poll_once_per_unit(k.status_poll);
        return;
    }
    k.status_poll.unit = clock_now() / CLOCKS_PER_UNIT;
}

}  // namespace

bool key_push(uint16_t code) {
    KeyboardState& k = keyboard();
    if (k.keys.size() >= KEY_BUFFER_SLOTS) return false;
    k.keys.push_back(code);
    poll_news(k.status_poll);
    return true;
}

size_t keys_waiting() {
    return keyboard().keys.size();
}

void keyboard_reset() {
    KeyboardState& k = keyboard();
    k.keys.clear();
    poll_news(k.status_poll);
}

uint16_t bios_keyboard(IntRegs& regs) {
    KeyboardState& k = keyboard();
    switch (reg_high(regs.ax)) {
        case KEYBOARD_READ:  // read key: waits for one it may report
            for (;;) {
                while (k.keys.empty()) idle_until(NEVER, [&k] { return !k.keys.empty(); });
                uint16_t key = k.keys.front();
                k.keys.pop_front();
                poll_news(k.status_poll);
                if (for_plain_functions(key)) {
                    regs.ax = key;
                    return 0;
                }
            }
        case KEYBOARD_STATUS:  // key status: the first key stays in the buffer
            wait_for_news(k);
            if (k.keys.empty()) return FLAG_ZERO;
            return report_first(k, regs);
        default:
            return 0;
    }
}

}  // namespace vpc
