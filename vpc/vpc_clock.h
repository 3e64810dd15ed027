// The virtual PC's one time base: interval-timer input clocks (1,193,182 Hz) counted from
// local midnight of the day the machine started. Everything that changes with time (tick
// count, timer count, retrace, scripted events) is derived from it.
#ifndef KARVELO_VPC_VPC_CLOCK_H
#define KARVELO_VPC_VPC_CLOCK_H

#include <cstdint>
#include <functional>

namespace vpc {

// Products of clocks and rates outgrow 64 bits.
__extension__ typedef unsigned __int128 uint128;

constexpr uint64_t CLOCK_HZ = 1193182;
constexpr uint64_t CLOCKS_PER_TICK = 65536;
constexpr uint64_t CLOCKS_PER_UNIT = 256;  // one fine-clock unit
constexpr uint64_t TICKS_PER_DAY = 0x1800B0;
constexpr uint64_t CLOCKS_PER_DAY = TICKS_PER_DAY * CLOCKS_PER_TICK;
constexpr uint64_t NEVER = UINT64_MAX;

// What the real clock stands on: the host's time and its way of waiting (each host's own,
// host_clock.h), and the two bounds of its idling. A test may give a stand-in host.
struct HostTime {
    uint64_t (*now_ns)();
    void (*sleep_until_ns)(uint64_t wake_ns);
    // How far the program's time may run ahead of the host's while it idles.
    uint64_t lead_ns;
    // The longest sleep before the display's events are looked at again, should no input
    // end it sooner.
    uint64_t slice_ns;
};

// The real clock follows the host's monotonic clock from the local time of day given, in
// nanoseconds since midnight (each host's clock_use_real() gives its own).
void clock_use_real(const HostTime& host, uint64_t time_of_day_ns);
// The same on `host`, from `start`.
void clock_use_host(const HostTime& host, uint64_t start);
// The virtual clock stands still except when advanced, or when the program idles.
void clock_use_virtual(uint64_t start);
bool clock_is_virtual();

uint64_t clock_now();
// Virtual clock only: moves time on, running the events that fall due on the way, each at
// its own time.
void clock_advance(uint64_t clocks);

// What leaves the machine at `when` (a picture at its retrace) waits here until the host's
// time has reached it, so that it does not go out early while the program's time is ahead.
// Nothing to wait for on the virtual clock. `woken`, when given, is asked whenever a sleep
// ends early (input, a signal) and ends the wait: false then, true when `when` came.
bool clock_catch_up(uint64_t when, const std::function<bool()>& woken = {});

// Runs `action` once the clock reaches `when` (at the next service point on the real clock;
// exactly then on the virtual clock, which stops there when idling past it).
void clock_schedule(uint64_t when, std::function<void()> action);
void clock_clear_events();

// The program is polling and nothing it can see will change before `when`: let time pass
// until then, or until an event falls due. Under the virtual clock, waiting for NEVER with
// no event to come is a program that hangs, and stops the process with a message.
//
// The real clock lets the program's time run ahead of the host's by up to the host's lead:
// a wait that ends within it ends at once, at its own time. Only a wait that would take the
// program further ahead sleeps, until the host has come within half the lead of the wait's
// end, so that the program still sees every moment in order and what it does next, if it
// comes soon after, needs no sleep of its own. A picture due on the way (picture_due())
// ends each such stretch, and goes out when the host reaches its retrace. Sleeps last at
// most a slice, and the host's sleep ends early on input; `woken`, when given, is asked at
// each service point and ends the wait early.
void idle_until(uint64_t when, const std::function<bool()>& woken = {});

// One kind of poll whose answer, while nothing else changes, can change only with the next
// fine-clock unit. The second such poll within a unit idles to the unit's end first, so a
// polling program sees every unit once and no core spins; each answer is then taken at the
// moment it is given.
struct UnitPoll {
    uint64_t unit = NEVER;
};
void poll_once_per_unit(UnitPoll& poll);
// What the poll reports changed: its next poll answers at once.
inline void poll_news(UnitPoll& poll) {
    poll.unit = NEVER;
}

// Runs the events that are due; called at every service point.
void clock_run_due_events();

}  // namespace vpc

#endif
