// The real clock in a browser: performance.now(), and waits that hand the processor back to
// the page (through Asyncify) so that the tab neither freezes nor spins a core.
#include <emscripten.h>

#include "real_clock.h"
#include "web_page.h"

namespace vpc {

// A key wakes a wait at once (the page ends it), so this is only a backstop.
const uint64_t REAL_IDLE_SLICE_NS = 100000000;

void real_clock_start() {}

uint64_t real_clock_ns() {
    return static_cast<uint64_t>(emscripten_get_now() * 1e6);
}

uint64_t real_time_of_day_ns() {
    return static_cast<uint64_t>(web_time_of_day_ms() * 1e6);
}

void real_sleep_until_ns(uint64_t wake_ns) {
    const uint64_t now = real_clock_ns();
    if (wake_ns <= now) return;
    // Browser timers count whole milliseconds: rounded up, a wait never wakes before its time
    // only to wait again.
    web_yield(static_cast<double>((wake_ns - now + 999999) / 1000000));
}

}  // namespace vpc
