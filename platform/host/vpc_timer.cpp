// Interval timer channel 0 and the BIOS tick count.
#include "vpc.h"
#include "vpc_clock.h"

namespace vpc {

void timer_reset() {}

uint8_t timer_port_in(uint16_t) { return 0; }
void timer_port_out(uint16_t, uint8_t) {}

uint16_t bios_time(IntRegs& regs) {
    const uint64_t ticks = (clock_now() / CLOCKS_PER_TICK) % TICKS_PER_DAY;
    regs.ax = 0;
    regs.cx = static_cast<uint16_t>(ticks >> 16);
    regs.dx = static_cast<uint16_t>(ticks);
    return 0;
}

}  // namespace vpc
