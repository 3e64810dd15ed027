/*
 * Both calls go through INT 10h, with the function in AH and the mode in AL.
 */
#include "video_mode.h"

#include "platform.h"

uint16_t video_get_mode() {
    IntRegs regs = {};
    regs.ax = 0x0F00;
    call_interrupt(0x10, &regs, &regs);
    // AH comes back holding the column count, so it is dropped.
    return reg_low(regs.ax);
}

void video_set_mode(uint16_t mode) {
    IntRegs regs = {};
    regs.ax = reg_word(0x00, static_cast<uint8_t>(mode));
    call_interrupt(0x10, &regs, &regs);
}
