// INT 16h over the BIOS's key buffer.
#include "vpc_keyboard.h"

#include <deque>

#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_wait.h"

namespace vpc {
namespace {

struct KeyboardState {
    std::deque<uint16_t> keys;
    UnitPoll status_poll;  // AH=01h: a key's arrival or removal is news to it
    uint64_t status_access = 0;  // the access that last asked AH=01h
};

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
        case 0x00:  // read key: waits for one
            while (k.keys.empty()) idle_until(NEVER, [&k] { return !k.keys.empty(); });
            regs.ax = k.keys.front();
            k.keys.pop_front();
            poll_news(k.status_poll);
            return 0;
        case 0x01:  // key status: the first key stays in the buffer
            wait_for_news(k);
            if (k.keys.empty()) return FLAG_ZERO;
            regs.ax = k.keys.front();
            return 0;
        default:
            return 0;
    }
}

}  // namespace vpc
