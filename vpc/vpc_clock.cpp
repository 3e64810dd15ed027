#include "vpc_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "vpc.h"

namespace vpc {
namespace {

struct ClockState {
    bool is_virtual = false;
    uint64_t virtual_now = 0;
    HostTime host = {};
    uint64_t lead = 0;       // host.lead_ns in clocks
    uint64_t real_base = 0;  // clocks since midnight at real_start_ns
    uint64_t real_start_ns = 0;
    uint64_t ahead = 0;  // the time an idle let the program on to, ahead of the host's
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
    return static_cast<uint64_t>((static_cast<uint128>(clocks) * 1000000000u + CLOCK_HZ - 1) /
                                 CLOCK_HZ);
}

uint64_t next_event_time() {
    const ClockState& s = state();
    return s.events.empty() ? NEVER : s.events.begin()->first;
}

// The host's own time, as a clock of the machine, and the reverse.
uint64_t host_clock() {
    const ClockState& s = state();
    return s.real_base + ns_to_clocks(s.host.now_ns() - s.real_start_ns);
}

uint64_t host_ns_at(uint64_t clock) {
    const ClockState& s = state();
    return s.real_start_ns + clocks_to_ns(clock - s.real_base);
}

}  // namespace

void clock_use_real(const HostTime& host, uint64_t time_of_day_ns) {
    clock_use_host(host, std::min(ns_to_clocks(time_of_day_ns), CLOCKS_PER_DAY - 1));
}

void clock_use_host(const HostTime& host, uint64_t start) {
    ClockState& s = state();
    s.is_virtual = false;
    s.host = host;
    s.lead = ns_to_clocks(host.lead_ns);
    s.real_base = start;
    s.real_start_ns = host.now_ns();
    s.ahead = 0;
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
    return std::max(host_clock(), s.ahead);
}

bool clock_catch_up(uint64_t when, const std::function<bool()>& woken) {
    const ClockState& s = state();
    if (s.is_virtual) return true;
    // Input or a signal may end a sleep early.
    while (host_clock() < when) {
        s.host.sleep_until_ns(host_ns_at(when));
        if (woken && host_clock() < when && woken()) return false;
    }
    return true;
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
    while (next_event_time() <= end) {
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
    for (;;) {
        const uint64_t host = host_clock();
        const uint64_t now = std::max(host, s.ahead);
        if (now >= when) return;
        // A picture that is to go out on the way is a moment of its own: it must not be
        // jumped past, and the host must reach it.
        const uint64_t stop = std::min({when, next_event_time(), picture_due()});
        if (stop <= host + s.lead) {
            // Nothing the program can see changes before `stop`, and it may be that far
            // ahead: no need to wait for the host.
            s.ahead = std::max(s.ahead, stop);
        } else {
            // Until the host has come within half the lead of `stop`, so that what follows
            // it closely (the retrace after a frame's due time, the picture after that) is
            // reached without another sleep; a slice at most.
            uint64_t wake_ns = s.host.now_ns() + s.host.slice_ns;
            if (stop != NEVER) wake_ns = std::min(wake_ns, host_ns_at(stop - s.lead / 2));
            s.host.sleep_until_ns(wake_ns);
        }
        service();
        if (woken && woken()) return;
    }
}

void poll_once_per_unit(UnitPoll& poll) {
    const uint64_t now = clock_now();
    if (poll.unit == now / CLOCKS_PER_UNIT) idle_until((poll.unit + 1) * CLOCKS_PER_UNIT);
    poll.unit = clock_now() / CLOCKS_PER_UNIT;
}

}  // namespace vpc
