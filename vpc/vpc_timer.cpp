// Interval timer channel 0 and the BIOS tick count it drives.
//
// The channel's count is derived from the one time base, so that the BIOS's tick (its
// output's period) always falls on a multiple of 65,536 clocks since midnight: a reload
// written later takes effect in step with those ticks. Channels 1 and 2, BCD counting and
// the 8254's read-back command are not fitted; nothing here uses them.
#include "vpc.h"
#include "ports_and_interrupts.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "vpc_wait.h"

namespace vpc {
namespace {

enum Access : uint8_t { ACCESS_LATCH = 0, ACCESS_LOW = 1, ACCESS_HIGH = 2, ACCESS_BOTH = 3 };

struct Channel {
    uint8_t mode = 3;  // the BIOS leaves a square wave
    uint8_t access = ACCESS_BOTH;
    uint32_t reload = 65536;
    bool awaiting_count = false;  // a control word came, the reload is not yet complete
    uint16_t held_count = 0;      // what it reads meanwhile
    uint8_t low_written = 0;
    bool high_write_next = false;
    bool high_read_next = false;
    bool latched = false;
    uint16_t latch = 0;
};

struct TimerState {
    Channel channel0;
    uint64_t day_seen = 0;  // the day of the last INT 1Ah read, for the midnight flag
    UnitPoll tick_poll;
    uint64_t last_read = 0;  // when INT 1Ah last answered
};

TimerState& timer() {
    static TimerState t;
    return t;
}

// The count as the counter holds it at `clock`; 65,536 reads as 0000h.
uint16_t count_at(const Channel& c, uint64_t clock) {
    if (c.awaiting_count) return c.held_count;
    const uint64_t phase = clock % c.reload;
    if (c.mode == 3) {
        // Down by two each clock, twice per period; an odd reload is taken as the even one
        // below it.
        const uint64_t half = c.reload / 2 > 0 ? c.reload / 2 : 1;
        return static_cast<uint16_t>(2 * half - 2 * (phase % half));
    }
    // Modes 2 and the one-shot modes alike: down by one each clock from the reload.
    return static_cast<uint16_t>(c.reload - phase);
}

void control_word(Channel& c, uint8_t value) {
    const uint8_t access = (value >> 4) & 3;
    if (access == ACCESS_LATCH) {
        // A second latch while the first is unread is ignored.
        if (!c.latched) {
            c.latched = true;
            c.latch = count_at(c, clock_now());
        }
        return;
    }
    c.held_count = count_at(c, clock_now());
    c.awaiting_count = true;
    c.access = access;
    const uint8_t mode = (value >> 1) & 7;
    c.mode = mode >= 6 ? mode - 4 : mode;  // 6 and 7 are modes 2 and 3
    c.high_write_next = false;
    c.high_read_next = false;
    c.latched = false;
}

void load_reload(Channel& c, uint16_t value) {
    c.reload = value == 0 ? 65536 : value;
    c.awaiting_count = false;
}

void data_write(Channel& c, uint8_t value) {
    switch (c.access) {
        case ACCESS_LOW:
            load_reload(c, value);
            break;
        case ACCESS_HIGH:
            load_reload(c, static_cast<uint16_t>(value << 8));
            break;
        default:
            if (!c.high_write_next) {
                c.low_written = value;
                c.high_write_next = true;
            } else {
                load_reload(c, reg_word(value, c.low_written));
                c.high_write_next = false;
            }
            break;
    }
}

uint8_t data_read(Channel& c) {
    const uint16_t count = c.latched ? c.latch : count_at(c, clock_now());
    bool high;
    bool done = true;  // the latch is released once the access mode's bytes are read
    switch (c.access) {
        case ACCESS_LOW:
            high = false;
            break;
        case ACCESS_HIGH:
            high = true;
            break;
        default:
            high = c.high_read_next;
            c.high_read_next = !c.high_read_next;
            done = high;
            break;
    }
    if (done) c.latched = false;
    return high ? reg_high(count) : reg_low(count);
}

}  // namespace

void timer_reset() {
    TimerState& t = timer();
    t.channel0 = Channel();
    t.day_seen = clock_now() / CLOCKS_PER_DAY;
    t.last_read = clock_now();
    poll_news(t.tick_poll);
}

uint64_t last_tick_count_read() {
    return timer().last_read;
}

uint8_t timer_port_in(uint16_t port) {
    if (port == PORT_TIMER_CHANNEL0) return data_read(timer().channel0);
    return 0xFF;  // the control port cannot be read; channels 1 and 2 are absent
}

void timer_port_out(uint16_t port, uint8_t value) {
    Channel& c = timer().channel0;
    if (port == PORT_TIMER_CHANNEL0) {
        data_write(c, value);
    } else if (port == PORT_TIMER_CONTROL && (value >> 6) == 0) {
        control_word(c, value);
    }
}

uint16_t bios_time(IntRegs& regs) {
    TimerState& t = timer();
    if (reg_high(regs.ax) != TIME_GET_TICKS) return 0;
    // Within a wait the program has named, nothing it polls changes before the wait's end
    // (on the real clock, unless a key comes); polled again within a unit, the count and the
    // timer behind it cannot have moved on.
    const uint64_t due = hinted_due();
    if (!clock_is_virtual() && due != NEVER && due > clock_now()) {
        idle_until(due, [] { return keys_waiting() != 0; });
        t.tick_poll.unit = NEVER;
    }
    poll_once_per_unit(t.tick_poll);
    const uint64_t now = clock_now();
    t.last_read = now;
    const uint64_t ticks = (now / CLOCKS_PER_TICK) % TICKS_PER_DAY;
    const uint64_t day = now / CLOCKS_PER_DAY;
    // The BIOS sets a flag when the count wraps and clears it when the count is read: one
    // midnight or several, the reader learns only that a day has passed.
    regs.ax = day != t.day_seen ? 1 : 0;
    t.day_seen = day;
    regs.cx = static_cast<uint16_t>(ticks >> 16);
    regs.dx = static_cast<uint16_t>(ticks);
    return 0;
}

}  // namespace vpc
