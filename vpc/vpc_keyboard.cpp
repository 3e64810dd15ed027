// INT 16h over the BIOS's key buffer.
#include "vpc_keyboard.h"

#include <deque>

#include "vpc.h"
#include "vpc_clock.h"

namespace vpc {
namespace {

struct KeyboardState {
    std::deque<uint16_t> keys;
    UnitPoll status_poll;  // AH=01h: a key's arrival or removal is news to it
};

KeyboardState& keyboard() {
    static KeyboardState k;
    return k;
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
            poll_once_per_unit(k.status_poll);
            if (k.keys.empty()) return FLAG_ZERO;
            regs.ax = k.keys.front();
            return 0;
        default:
            return 0;
    }
}

}  // namespace vpc
