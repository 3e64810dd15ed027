#include "vpc_refresh.h"

#include "vpc_clock.h"

namespace vpc {
namespace {

// One frame is 800 * 449 dots of 1/25,175,000 s; in input clocks that is
// CLOCK_HZ * 359200 / 25175000, kept as a fraction so that no error builds up.
constexpr uint64_t FRAME_NUM = CLOCK_HZ * 359200;
constexpr uint64_t FRAME_DEN = 25175000;
constexpr uint64_t RETRACE_NUM = CLOCK_HZ * 1600;  // two lines of 800 dots

}  // namespace

uint64_t retraces_started(uint64_t clock) {
    return static_cast<uint64_t>(static_cast<uint128>(clock) * FRAME_DEN / FRAME_NUM) +
           1;
}

uint64_t retrace_start(uint64_t index) {
    // Rounded up: the first whole clock at or after the retrace's true start.
    const uint128 n = static_cast<uint128>(index) * FRAME_NUM;
    return static_cast<uint64_t>((n + FRAME_DEN - 1) / FRAME_DEN);
}

bool in_vertical_retrace(uint64_t clock) {
    const uint64_t index = retraces_started(clock) - 1;
    const uint128 into =
        static_cast<uint128>(clock) * FRAME_DEN - static_cast<uint128>(index) * FRAME_NUM;
    return into < RETRACE_NUM;
}

uint64_t next_retrace_start(uint64_t clock) { return retrace_start(retraces_started(clock)); }

}  // namespace vpc

#include "vpc.h"

namespace vpc {

uint8_t vga_status_in() {
    const uint64_t now = clock_now();
    if (in_vertical_retrace(now)) return 0x09;  // retrace, and the display blanked
    // Polled between retraces: nothing changes on this port before the next one. The read
    // stands for the moment the wait was for, however late the host woke us: the retrace
    // is only 64 us long and a sleep can overshoot it, so that every read would miss it.
    const uint64_t next = next_retrace_start(now);
    idle_until(next);
    return clock_now() >= next ? 0x09 : 0x00;
}

}  // namespace vpc
