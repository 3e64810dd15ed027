#include "hardware.h"
#include "platform.h"

namespace {}  // namespace

void fine_timer_setup() {
    port_out(PORT_TIMER_CONTROL, 0x34);   // channel 0, low then high byte, mode 2, binary
    port_out(PORT_TIMER_CHANNEL0, 0x00);  // reload 0: 65,536, the BIOS's own rate
    port_out(PORT_TIMER_CHANNEL0, 0x00);
}

FineTime fine_clock() {
    IntRegs regs = {};
    regs.ax = reg_word(TIME_GET_TICKS, 0);
    call_interrupt(INT_TIME_BIOS, &regs, &regs);  // AL's midnight flag is of no use here
    const uint32_t ticks = (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;

    // Both are counter-latch commands for channel 0; the second is ignored by the timer
    // while the first is unread.
    port_out(PORT_TIMER_CONTROL, 0x00);
    port_out(PORT_TIMER_CONTROL, 0x01);
    port_in(PORT_TIMER_CHANNEL0);  // low byte, finer than a unit
    const uint8_t high = port_in(PORT_TIMER_CHANNEL0);

    return static_cast<FineTime>(((ticks & 0xFFFFFFUL) << 8) | ((256u - high) & 0xFFu));
}
