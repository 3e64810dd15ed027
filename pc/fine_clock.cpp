#include "hardware.h"
#include "platform.h"

namespace {

const uint16_t TIMER_CONTROL = 0x43;
const uint16_t TIMER_CHANNEL0 = 0x40;

}  // namespace

void fine_timer_setup() {
    port_out(TIMER_CONTROL, 0x34);  // channel 0, low then high byte, mode 2, binary
    port_out(TIMER_CHANNEL0, 0x00);  // reload 0: 65,536, the BIOS's own rate
    port_out(TIMER_CHANNEL0, 0x00);
}

FineTime fine_clock() {
    IntRegs regs = {};
    regs.ax = 0x0000;
    call_interrupt(0x1A, &regs, &regs);
    const uint32_t ticks = (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;

    port_out(TIMER_CONTROL, 0x00);  // latch channel 0
    port_out(TIMER_CONTROL, 0x01);
    port_in(TIMER_CHANNEL0);        // low byte, not needed
    const uint8_t high = port_in(TIMER_CHANNEL0);

    return static_cast<FineTime>(((ticks & 0xFFFFFFUL) << 8) | ((256u - high) & 0xFFu));
}
