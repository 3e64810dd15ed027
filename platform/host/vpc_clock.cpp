#include "vpc_clock.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace vpc {
namespace {

struct ClockState {
    bool is_virtual = false;
    uint64_t virtual_now = 0;
    uint64_t real_base = 0;   // clocks since midnight at real_start_ns
    uint64_t real_start_ns = 0;
    std::multimap<uint64_t, std::function<void()>> events;
};

ClockState& state() {
    static ClockState s;
    return s;
}

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t ns_to_clocks(uint64_t ns) {
    return static_cast<uint64_t>(static_cast<uint128>(ns) * CLOCK_HZ / 1000000000u);
}

uint64_t clocks_to_ns(uint64_t clocks) {
    return static_cast<uint64_t>(static_cast<uint128>(clocks) * 1000000000u /
                                 CLOCK_HZ);
}

}  // namespace

void clock_use_real() {
    ClockState& s = state();
    s.is_virtual = false;
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local;
    time_t secs = wall.tv_sec;
    localtime_r(&secs, &local);
    const uint64_t since_midnight_ns =
        (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
            1000000000u +
        static_cast<uint64_t>(wall.tv_nsec);
    s.real_base = std::min(ns_to_clocks(since_midnight_ns), CLOCKS_PER_DAY - 1);
    s.real_start_ns = monotonic_ns();
}

void clock_use_virtual(uint64_t start) {
    ClockState& s = state();
    s.is_virtual = true;
    s.virtual_now = start;
    s.events.clear();
}

bool clock_is_virtual() { return state().is_virtual; }

uint64_t clock_now() {
    const ClockState& s = state();
    if (s.is_virtual) return s.virtual_now;
    return s.real_base + ns_to_clocks(monotonic_ns() - s.real_start_ns);
}

void clock_run_due_events() {
    ClockState& s = state();
    // An action may schedule further events; take them one at a time.
    while (!s.events.empty() && s.events.begin()->first <= clock_now()) {
        auto action = std::move(s.events.begin()->second);
        s.events.erase(s.events.begin());
        action();
    }
}

void clock_advance(uint64_t clocks) {
    ClockState& s = state();
    const uint64_t end = s.virtual_now + clocks;
    while (!s.events.empty() && s.events.begin()->first <= end) {
        s.virtual_now = std::max(s.virtual_now, s.events.begin()->first);
        clock_run_due_events();
    }
    s.virtual_now = end;
}

void clock_schedule(uint64_t when, std::function<void()> action) {
    state().events.emplace(when, std::move(action));
}

void clock_clear_events() { state().events.clear(); }

void idle_until(uint64_t when) {
    ClockState& s = state();
    if (!s.events.empty()) when = std::min(when, std::max(s.events.begin()->first, clock_now()));
    const uint64_t now = clock_now();
    if (when <= now) {
        clock_run_due_events();
        return;
    }
    if (s.is_virtual) {
        s.virtual_now = when;
    } else {
        const uint64_t wake_ns = s.real_start_ns + clocks_to_ns(when - s.real_base) + 1;
        timespec ts;
        ts.tv_sec = static_cast<time_t>(wake_ns / 1000000000u);
        ts.tv_nsec = static_cast<long>(wake_ns % 1000000000u);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
    }
    clock_run_due_events();
}

}  // namespace vpc
