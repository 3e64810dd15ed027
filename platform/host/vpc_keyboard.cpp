/*
 * Queues key codes first in, first out, and answers the BIOS keyboard call from that queue:
 * function 0 waits for a code and takes it, function 1 only looks.
 */
#include "vpc_keyboard.h"

#include <deque>

#include "vpc.h"
#include "vpc_clock.h"

namespace vpc {
namespace {

std::deque<uint16_t>& buffer() {
    static std::deque<uint16_t> keys;
    return keys;
}

}  // namespace

bool key_push(uint16_t code) {
    // When full, the newest key is refused and those waiting are kept.
    if (buffer().size() >= KEY_BUFFER_SLOTS) return false;
    buffer().push_back(code);
    return true;
}

size_t keys_waiting() { return buffer().size(); }

void keyboard_reset() { buffer().clear(); }

uint16_t bios_keyboard(IntRegs& regs) {
    auto& keys = buffer();
    switch (reg_high(regs.ax)) {
    case 0x00:
        while (keys.empty()) {
            idle_until(clock_now() + 256);
            service();
        }
        regs.ax = keys.front();
        keys.pop_front();
        return 0;
    case 0x01:
        if (keys.empty()) {
            // Polled with nothing to see: let a fine-clock unit pass.
            idle_until((clock_now() / 256 + 1) * 256);
            // AX is left as it was; the zero flag alone says that no key waits.
            return FLAG_ZERO;
        }
        regs.ax = keys.front();
        return 0;
    default:
        return 0;
    }
}

}  // namespace vpc
