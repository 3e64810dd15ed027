#include "hardware.h"
#include "platform.h"

uint16_t key_pending() {
    IntRegs regs = {};
    regs.ax = 0x0100;
    if (call_interrupt(0x16, &regs, &regs) & FLAG_ZERO) return 0;
    return regs.ax;
}

uint16_t key_take() {
    IntRegs regs = {};
    regs.ax = 0x0000;
    call_interrupt(0x16, &regs, &regs);
    return regs.ax;
}
