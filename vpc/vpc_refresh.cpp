#include "vpc_refresh.h"

#include "vpc.h"
#include "vpc_clock.h"

namespace vpc {
namespace {

// One frame is 800 * 449 dots of 1/25,175,000 s; in input clocks that is
// CLOCK_HZ * 359200 / 25175000, kept as a fraction so that no error builds up.
constexpr uint64_t FRAME_NUM = CLOCK_HZ * 359200;
constexpr uint64_t FRAME_DEN = 25175000;
constexpr uint64_t RETRACE_NUM = CLOCK_HZ * 1600;  // two lines of 800 dots

constexpr uint8_t STATUS_RETRACE = 0x09;  // vertical retrace, and the display blanked

// The last status read, as the retrace's index and whether it was under way.
struct RefreshState {
    uint64_t seen_index = NEVER;
    bool seen_in_retrace = false;
};

RefreshState& refresh() {
    static RefreshState r;
    return r;
}

}  // namespace

uint64_t retraces_started(uint64_t clock) {
    return static_cast<uint64_t>(static_cast<uint128>(clock) * FRAME_DEN / FRAME_NUM) + 1;
}

uint64_t retrace_start(uint64_t index) {
    // Rounded up: the first whole clock at or after the retrace's true start.
    const uint128 n = static_cast<uint128>(index) * FRAME_NUM;
    return static_cast<uint64_t>((n + FRAME_DEN - 1) / FRAME_DEN);
}

uint64_t retrace_end(uint64_t index) {
    const uint128 n = static_cast<uint128>(index) * FRAME_NUM + RETRACE_NUM;
    return static_cast<uint64_t>((n + FRAME_DEN - 1) / FRAME_DEN);
}

bool in_vertical_retrace(uint64_t clock) {
    return clock < retrace_end(retraces_started(clock) - 1);
}

uint64_t next_retrace_start(uint64_t clock) {
    return retrace_start(retraces_started(clock));
}

void refresh_reset() {
    refresh() = RefreshState();
}

uint8_t vga_status_in() {
    RefreshState& r = refresh();
    uint64_t now = clock_now();
    uint64_t index = retraces_started(now) - 1;
    bool in_retrace = in_vertical_retrace(now);
    // Read again with the answer unchanged. Between retraces nothing on this port moves
    // before the next one starts. During one, a program may be waiting for its end or
    // simply asking again, so only the time of a port access (about a clock) goes by.
    if (index == r.seen_index && in_retrace == r.seen_in_retrace) {
        const uint64_t due = in_retrace ? now + 1 : retrace_start(index + 1);
        idle_until(due);
        now = clock_now();
        if (!in_retrace && now >= due && !in_vertical_retrace(now)) {
            // The host woke after the retrace it slept for had already ended. A program
            // polling without pause would have caught it; this read stands for that one.
            r.seen_index = index + 1;
            r.seen_in_retrace = true;
            return STATUS_RETRACE;
        }
        index = retraces_started(now) - 1;
        in_retrace = in_vertical_retrace(now);
    }
    r.seen_index = index;
    r.seen_in_retrace = in_retrace;
    return in_retrace ? STATUS_RETRACE : 0x00;
}

}  // namespace vpc
