// The real clock that each host supplies, what the virtual PC's real clock stands on
// (vpc::HostTime): the machine's monotonic clock, the time of day and a way of waiting that
// input ends. The Linux program implements it in platform/linux/linux_clock.cpp, the web page
// in platform/web/web_clock.cpp. Start-up calls clock_use_real().
#ifndef KARVELO_HOST_CLOCK_H
#define KARVELO_HOST_CLOCK_H

#include <cstdint>

#include "vpc_clock.h"

namespace host {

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
// How far the program's time may run ahead of the host's while it idles (vpc_clock.h).
extern const uint64_t REAL_LEAD_NS;

// The virtual PC on this host's real clock.
inline void clock_use_real() {
    real_clock_start();
    vpc::clock_use_real(
        vpc::HostTime{real_clock_ns, real_sleep_until_ns, REAL_LEAD_NS, REAL_IDLE_SLICE_NS},
        real_time_of_day_ns());
}

}  // namespace host

#endif
