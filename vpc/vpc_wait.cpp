// The program's word about its waits (fine_wait_hint, pc/platform.h) and the accesses that keep it
// true.
#include "vpc_wait.h"

#include "vpc.h"
#include "vpc_clock.h"

namespace vpc {
namespace {

struct WaitState {
    uint64_t accesses = 0;
    uint64_t last_other = 0;
    uint64_t due = NEVER;
    uint64_t hinted_after = 0;  // the access count when the hint came
};

WaitState& wait_state() {
    static WaitState w;
    return w;
}

}  // namespace

void note_access(Access kind) {
    WaitState& w = wait_state();
    ++w.accesses;
    if (kind == Access::OTHER) w.last_other = w.accesses;
}

uint64_t access_count() {
    return wait_state().accesses;
}

uint64_t last_other_access() {
    return wait_state().last_other;
}

uint64_t hinted_due() {
    const WaitState& w = wait_state();
    // Anything but a poll since the hint: the program is doing something else now.
    if (w.due == NEVER || w.last_other > w.hinted_after) return NEVER;
    return w.due;
}

void wait_reset() {
    WaitState& w = wait_state();
    w.due = NEVER;
    w.last_other = w.accesses;
}

}  // namespace vpc

// The fine clock reads ceil(c / 256) at clock c of the day (the timer's high byte is a unit
// ahead between unit starts), so target T is first read at (T - 1) * 256 + 1; except in a
// tick's last unit, where the high byte has reached 00h and the reading lags by a tick, so a
// T that starts a tick is first read at the tick itself, T * 256. The target is
// in the days of the program's own readings; of the days around now, the one that puts it
// nearest is meant (an interval is minutes at most, a day is a day).
void fine_wait_hint(int32_t target) {
    vpc::WaitState& w = vpc::wait_state();
    w.hinted_after = w.accesses;
    w.due = vpc::NEVER;
    const uint64_t now = vpc::clock_now();
    if (target <= 0) return;
    const int64_t day = static_cast<int64_t>(vpc::CLOCKS_PER_DAY);
    const int64_t today = static_cast<int64_t>(now - now % vpc::CLOCKS_PER_DAY);
    const int64_t units = target;
    const int64_t at = units % 256 == 0 ? units * 256 : (units - 1) * 256 + 1;
    int64_t best = today + at;
    for (int64_t base : {today - day, today + day}) {
        const int64_t c = base + at;
        const int64_t n = static_cast<int64_t>(now);
        if (c >= 0 && (c > n ? c - n : n - c) < (best > n ? best - n : n - best)) best = c;
    }
    if (best > static_cast<int64_t>(now)) w.due = static_cast<uint64_t>(best);
}
