/*
 * Asks INT 16h for keys: key_pending peeks with function 01h, where the zero flag means none, and
 * key_take removes with function 00h.
 */
#include "hardware.h"
#include "platform.h"

namespace {

const uint8_t KEYBOARD_BIOS = 0x16;

}  // namespace

uint16_t key_pending() {
    IntRegs regs = {};
    regs.ax = 0x0100;
    if (call_interrupt(KEYBOARD_BIOS, &regs, &regs) & FLAG_ZERO) return 0;
    return regs.ax != 0 ? regs.ax : KEY_BREAK;
}

uint16_t key_take() {
    IntRegs regs = {};
    regs.ax = 0x0000;
    call_interrupt(KEYBOARD_BIOS, &regs, &regs);
    return regs.ax;
}
