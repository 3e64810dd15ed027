// The real clock in a browser: performance.now(), and waits that hand the processor back to
// the page (through Asyncify) so that the tab neither freezes nor spins a core.
//
// Browser timers count whole milliseconds and fire late, and each wake-up costs the page a
// task. So a wait is given to the browser for at least STEP_NS, and when the browser
// ends one after the time it was for, the clock the virtual PC reads shows that time, not the
// later one: it is held back, at most STEP_NS, and the waits that follow end at once without
// yielding until it has caught up. The program sees every moment it waited for, in order, as
// it would without a step; its own timing keeps no error from the browser's lateness, and the
// picture goes out at most one step late.
//
// Reading performance.now() costs the page about half a microsecond, and the virtual PC
// reads its clock tens of thousands of times a second; between waits the clock reads the
// page's every READS_PER_LOOK readings, and shows the last it knows in between.
#include <emscripten.h>

#include <algorithm>

#include "host_clock.h"
#include "web_page.h"

namespace web_host {
namespace {

constexpr uint64_t STEP_NS = 4000000;
constexpr uint64_t NS_PER_MS = 1000000;
constexpr int READS_PER_LOOK = 16;

// The page's own clock, which stands still while the player is paused.
uint64_t page_ns() {
    return static_cast<uint64_t>(web_page_now_ms() * 1e6);
}

// The latest time a wait has reached, which the clock shows while it is catching up.
uint64_t reached_ns = 0;
int reads_to_look = 0;

}  // namespace

}  // namespace web_host

// The real clock (host_clock.h), on the page's.
namespace host {

using web_host::NS_PER_MS;
using web_host::page_ns;
using web_host::reached_ns;
using web_host::READS_PER_LOOK;
using web_host::reads_to_look;
using web_host::STEP_NS;

// A key, or the page being hidden, wakes a wait at once (the page ends it), so this is only
// a backstop.
const uint64_t REAL_IDLE_SLICE_NS = 1000000000;
// As on Linux, the program's time may run up to a second ahead of the page's between the
// moments the page must reach (a picture's retrace): a frame's time, its retrace and its
// picture then cost the page one timer, the picture's, and a still picture about two a
// second. Each wait is one timer to its end, never a chain of steps.
const uint64_t REAL_LEAD_NS = 1000000000;

void real_clock_start() {
    reached_ns = 0;
    reads_to_look = 0;
}

uint64_t real_clock_ns() {
    if (--reads_to_look <= 0) {
        reads_to_look = READS_PER_LOOK;
        const uint64_t now = page_ns();
        reached_ns = std::max(reached_ns, now > STEP_NS ? now - STEP_NS : 0);
    }
    return reached_ns;
}

uint64_t real_time_of_day_ns() {
    return static_cast<uint64_t>(web_time_of_day_ms() * 1e6);
}

void real_sleep_until_ns(uint64_t wake_ns) {
    const uint64_t now = page_ns();
    bool time_up = true;
    if (wake_ns > now) {
        const uint64_t ms = (std::max(wake_ns - now, STEP_NS) + NS_PER_MS - 1) / NS_PER_MS;
        time_up = web_yield(static_cast<double>(ms)) != 0;
    }
    // The time waited for has come when the browser's timer says so and the page's clock
    // agrees to within its coarseness (performance.now() may read a little short of it);
    // otherwise, as when a key ended the wait sooner, as far as the page's clock has gone,
    // never beyond it.
    const uint64_t after = page_ns();
    const bool come = time_up && after + NS_PER_MS >= wake_ns;
    reached_ns = std::max({reached_ns, come ? wake_ns : std::min(wake_ns, after),
                           after > STEP_NS ? after - STEP_NS : 0});
}

}  // namespace host
