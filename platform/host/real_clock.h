// What the virtual PC's real clock stands on: the machine's own monotonic clock, time of day
// and way of waiting. One implementation per platform: Linux here (real_clock.cpp), the
// browser in platform/web.
#ifndef KARVELO_HOST_REAL_CLOCK_H
#define KARVELO_HOST_REAL_CLOCK_H

#include <cstdint>

namespace vpc {

// Once, when the virtual PC takes the real clock.
void real_clock_start();
// Nanoseconds on a clock that never goes back.
uint64_t real_clock_ns();
// Nanoseconds since local midnight, now.
uint64_t real_time_of_day_ns();
// Lets the host have the processor until real_clock_ns() reaches `wake_ns`, or less: an
// input event may end the wait early.
void real_sleep_until_ns(uint64_t wake_ns);
// The longest wait before the virtual PC looks at its display's events again.
extern const uint64_t REAL_IDLE_SLICE_NS;

}  // namespace vpc

#endif
