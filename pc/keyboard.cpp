/*
 * Reads keys through the BIOS keyboard interrupt, one function peeking and the other removing.
 */
#include "hardware.h"
#include "platform.h"

namespace {}  // namespace

uint16_t key_pending() {
    IntRegs regs = {};
    regs.ax = reg_word(KEYBOARD_STATUS, 0);
    // The zero flag, not AX, marks an empty buffer.
    if (call_interrupt(INT_KEYBOARD_BIOS, &regs, &regs) & FLAG_ZERO) return 0;
    return regs.ax != 0 ? regs.ax : KEY_BREAK;
}

uint16_t key_take() {
    IntRegs regs = {};
    regs.ax = reg_word(KEYBOARD_READ, 0);
    call_interrupt(INT_KEYBOARD_BIOS, &regs, &regs);
    return regs.ax;
}
