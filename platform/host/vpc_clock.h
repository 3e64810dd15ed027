// The virtual PC's one time base: interval-timer input clocks (1,193,182 Hz) counted from
// local midnight of the day the machine started. Everything that changes with time (tick
// count, timer count, retrace, scripted events) is derived from it.
#ifndef KARVELO_HOST_VPC_CLOCK_H
#define KARVELO_HOST_VPC_CLOCK_H

#include <cstdint>
#include <functional>

namespace vpc {

// Products of clocks and rates outgrow 64 bits.
__extension__ typedef unsigned __int128 uint128;

constexpr uint64_t CLOCK_HZ = 1193182;
constexpr uint64_t CLOCKS_PER_TICK = 65536;
constexpr uint64_t TICKS_PER_DAY = 0x1800B0;
constexpr uint64_t CLOCKS_PER_DAY = TICKS_PER_DAY * CLOCKS_PER_TICK;

// The real clock follows the host's monotonic clock from the local time of day at the call.
void clock_use_real();
// The virtual clock stands still except when advanced, or when the program idles.
void clock_use_virtual(uint64_t start);
bool clock_is_virtual();

uint64_t clock_now();
// Virtual clock only: moves time on, running the events that fall due on the way.
void clock_advance(uint64_t clocks);

// Runs `action` once the clock reaches `when` (at the next service point on the real clock;
// exactly then on the virtual clock, which stops there when idling past it).
void clock_schedule(uint64_t when, std::function<void()> action);
void clock_clear_events();

// The program is polling and nothing it can see will change before `when`: let time pass
// until then, or until an event falls due. On the real clock this sleeps.
void idle_until(uint64_t when);

// Runs the events that are due; called at every service point.
void clock_run_due_events();

}  // namespace vpc

#endif
