/*
 * Both functions go through the video BIOS interrupt, with one register block for input and
 * output.
 */
#include "video_mode.h"

#include "platform.h"

uint16_t video_get_mode() {
    IntRegs regs = {};
    regs.ax = reg_word(VIDEO_GET_MODE, 0);
    call_interrupt(INT_VIDEO_BIOS, &regs, &regs);
    // AH returns the column count, so AL alone is kept.
    return reg_low(regs.ax);
}

void video_set_mode(uint16_t mode) {
    IntRegs regs = {};
    regs.ax = reg_word(VIDEO_SET_MODE, static_cast<uint8_t>(mode));
    call_interrupt(INT_VIDEO_BIOS, &regs, &regs);
}
