/*
 * Keeps the machine's time and a time-ordered queue of actions, both in one shared state. Time
 * either follows the host's monotonic clock or stands still until clock_advance or idle_until
 * moves it. Due actions run through clock_run_due_events, and idle_until calls service() after
 * letting time pass.
 */
#include "vpc_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "real_clock.h"
#include "vpc.h"

namespace vpc {
namespace {

struct ClockState {
    bool is_virtual = false;
    uint64_t virtual_now = 0;
    uint64_t real_base = 0;  // clocks since midnight at real_start_ns
    uint64_t real_start_ns = 0;
    // Actions due at the same clock run in the order they were scheduled, which a multimap keeps
    // for equal keys.
    std::multimap<uint64_t, std::function<void()>> events;
};

ClockState& state() {
    static ClockState s;
    return s;
}

uint64_t ns_to_clocks(uint64_t ns) {
    return static_cast<uint64_t>(static_cast<uint128>(ns) * CLOCK_HZ / 1000000000u);
}

// Rounded up: the first nanosecond at which the clock shows `clocks`.
uint64_t clocks_to_ns(uint64_t clocks) {
    // 838 ns still shows clock 0 and 839 ns shows clock 1, so one clock gives 839.
    return static_cast<uint64_t>((static_cast<uint128>(clocks) * 1000000000u + CLOCK_HZ - 1) /
                                 CLOCK_HZ);
}

uint64_t next_event_time() {
    const ClockState& s = state();
    return s.events.empty() ? NEVER : s.events.begin()->first;
}

}  // namespace

void clock_use_real() {
    ClockState& s = state();
    s.is_virtual = false;
    real_clock_start();
    // 86400 s are 175,360 clocks more than CLOCKS_PER_DAY, so a start in the last 0.15 s before
    // midnight is held at the day's last clock.
    s.real_base = std::min(ns_to_clocks(real_time_of_day_ns()), CLOCKS_PER_DAY - 1);
    s.real_start_ns = real_clock_ns();
}

void clock_use_virtual(uint64_t start) {
    ClockState& s = state();
    s.is_virtual = true;
    s.virtual_now = start;
    s.events.clear();
}

bool clock_is_virtual() {
    return state().is_virtual;
}

uint64_t clock_now() {
    const ClockState& s = state();
    if (s.is_virtual) return s.virtual_now;
    return s.real_base + ns_to_clocks(real_clock_ns() - s.real_start_ns);
}

void clock_run_due_events() {
    ClockState& s = state();
    // An action may schedule further events; take them one at a time.
    while (!s.events.empty() && s.events.begin()->first <= clock_now()) {
        // Taken out of the queue before it runs, since the action may add events or clear them
        // all.
        auto action = std::move(s.events.begin()->second);
        s.events.erase(s.events.begin());
        action();
    }
}

void clock_advance(uint64_t clocks) {
    ClockState& s = state();
    const uint64_t end = s.virtual_now + clocks;
    while (next_event_time() <= end) {
        // An event scheduled for the past runs now, without turning time back.
        s.virtual_now = std::max(s.virtual_now, next_event_time());
        clock_run_due_events();
    }
    s.virtual_now = end;
}

void clock_schedule(uint64_t when, std::function<void()> action) {
    state().events.emplace(when, std::move(action));
}

void clock_clear_events() {
    state().events.clear();
}

bool clock_has_events() {
    return !state().events.empty();
}

void idle_until(uint64_t when, const std::function<bool()>& woken) {
    ClockState& s = state();
    if (s.is_virtual) {
        const uint64_t stop = std::min(when, next_event_time());
        if (stop == NEVER) {
            std::fputs("virtual PC: the program waits for something that never comes\n", stderr);
            std::abort();
        }
        s.virtual_now = std::max(s.virtual_now, stop);
        service();
        return;
    }
    while (clock_now() < when) {
        uint64_t wake_ns = real_clock_ns() + REAL_IDLE_SLICE_NS;
        if (when != NEVER) {
            // clocks_to_ns rounds up, so at this moment clock_now shows `when` and not one clock
            // less.
            wake_ns = std::min(wake_ns, s.real_start_ns + clocks_to_ns(when - s.real_base));
        }
        real_sleep_until_ns(wake_ns);
        service();
        if (woken && woken()) return;
    }
}

void poll_once_per_unit(UnitPoll& poll) {
    const uint64_t now = clock_now();
    if (poll.unit == now / CLOCKS_PER_UNIT) idle_until((poll.unit + 1) * CLOCKS_PER_UNIT);
    // Read again, because on the virtual clock an event may end the wait early: the unit is then
    // unchanged and the next poll waits again.
    poll.unit = clock_now() / CLOCKS_PER_UNIT;
}

}  // namespace vpc
