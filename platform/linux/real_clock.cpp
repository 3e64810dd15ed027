// The real clock on Linux: CLOCK_MONOTONIC, sleeps that end on time.
#include "real_clock.h"

#include <sys/prctl.h>

#include <ctime>

namespace vpc {

// A polling program is woken about once a lead, and SDL's events are looked at between
// sleeps: 2 ms is soon enough for a key and costs some 500 wake-ups a second. A longer lead
// saves little more: the program's own polling (every fine-clock unit) then costs most.
const uint64_t REAL_LEAD_NS = 2000000;
const uint64_t REAL_IDLE_SLICE_NS = 2000000;

void real_clock_start() {
    // Sleeps end within a few microseconds of their time, not the default 50.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

uint64_t real_clock_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t real_time_of_day_ns() {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local;
    time_t secs = wall.tv_sec;
    localtime_r(&secs, &local);
    return (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1000000000u +
           static_cast<uint64_t>(wall.tv_nsec);
}

void real_sleep_until_ns(uint64_t wake_ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(wake_ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(wake_ns % 1000000000u);
    // SIGINT and SIGTERM end the sleep (it is never restarted): the virtual PC looks at them
    // at once and sleeps again if nothing came of them.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace vpc
