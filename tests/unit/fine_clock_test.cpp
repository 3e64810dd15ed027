// The fine clock over the virtual PC's tick count and interval timer, under virtual time.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware.h"
#include "machine.h"
#include "platform.h"
#include "vpc_clock.h"

using testing_pc::TestMachine;
using vpc::CLOCKS_PER_DAY;
using vpc::CLOCKS_PER_TICK;

namespace {

// A tick boundary near midday.
constexpr uint64_t TICK = (testing_pc::MIDDAY / CLOCKS_PER_TICK + 1) * CLOCKS_PER_TICK;
constexpr FineTime TICK_UNITS = static_cast<FineTime>(TICK / 256);

void advance_to(uint64_t clock) {
    ASSERT_GE(clock, vpc::clock_now());
    vpc::clock_advance(clock - vpc::clock_now());
}

struct TickRead {
    uint16_t al;
    uint32_t ticks;
};

TickRead read_ticks() {
    IntRegs regs = {};
    call_interrupt(0x1A, &regs, &regs);
    return {reg_low(regs.ax), (static_cast<uint32_t>(regs.cx) << 16) | regs.dx};
}

}  // namespace

TEST(FineClock, FractionFollowsTheHighByteOfTheCount) {
    struct Case {
        uint64_t since_tick;
        uint8_t high;
        FineTime fraction;
    };
    // The count runs from 65,536 (read as 0000h) down to 1 across each tick. In the last
    // 255 clocks of a tick the high byte is already 00h and the reading lags by a tick.
    const Case cases[] = {
        {0, 0x00, 0},       {1, 0xFF, 1},     {256, 0xFF, 1},   {257, 0xFE, 2},
        {65280, 0x01, 255}, {65281, 0x00, 0}, {65535, 0x00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since_tick);
        TestMachine pc(TICK + c.since_tick);
        fine_timer_setup();
        port_out(0x43, 0x00);
        const uint8_t low = port_in(0x40);
        EXPECT_EQ(port_in(0x40), c.high);
        EXPECT_EQ(reg_word(c.high, low), static_cast<uint16_t>(65536 - c.since_tick));
        EXPECT_EQ(fine_clock(), TICK_UNITS + c.fraction);
    }
}

TEST(FineClock, CountsAbout4661UnitsASecond) {
    TestMachine pc;
    fine_timer_setup();
    const FineTime start = fine_clock();
    vpc::clock_advance(vpc::CLOCK_HZ);
    const FineTime after = fine_clock() - start;
    EXPECT_GE(after, 4660);
    EXPECT_LE(after, 4661);
}

TEST(FineClock, APollingReaderSeesEveryUnitOnceAndNeverFalls) {
    // Up to a tick boundary and up to midnight. The first reading, between unit starts, is
    // rounded up by the high byte; from then on the virtual PC idles to each unit's start,
    // where the reading is exact.
    for (uint64_t boundary : {TICK, CLOCKS_PER_DAY}) {
        SCOPED_TRACE(boundary);
        TestMachine pc(boundary - 12 * 256 + 100);
        fine_timer_setup();
        const FineTime at_boundary = static_cast<FineTime>(boundary / 256 % FINE_UNITS_PER_DAY);
        FineTime previous = fine_clock();
        EXPECT_EQ(previous, (at_boundary > 0 ? at_boundary : FINE_UNITS_PER_DAY) - 11);
        for (int i = 0; i < 11; ++i) {
            const FineTime now = fine_clock();
            EXPECT_EQ(vpc::clock_now() % CLOCKS_PER_DAY, static_cast<uint64_t>(now) * 256);
            EXPECT_EQ(now, previous + (i > 0 ? 1 : 0));
            previous = now;
        }
        EXPECT_EQ(previous, (at_boundary > 0 ? at_boundary : FINE_UNITS_PER_DAY) - 1);
        EXPECT_EQ(fine_clock(), at_boundary);  // 0 at midnight: the day starts again
    }
}

TEST(FineClock, AtMostAUnitAheadAndLessThanATickBehind) {
    // Every offset within a unit, over four ticks. The high byte rounds up within a unit;
    // in the last 255 clocks of a tick it is already 00h while the tick count is not yet
    // counted on, as on a PC.
    TestMachine pc(TICK);
    fine_timer_setup();
    int lagging = 0;
    for (uint64_t clock = TICK; clock < TICK + 4 * 65536; clock += 257) {
        advance_to(clock);
        const FineTime truth = static_cast<FineTime>(clock / 256);
        const FineTime reading = fine_clock();
        ASSERT_LE(reading, truth + 1);
        ASSERT_GE(reading, truth - 255);
        if (reading < truth) ++lagging;
    }
    EXPECT_EQ(lagging, 4);  // once a tick
}

TEST(TickCount, WrapsAtMidnightWithTheFlagSetOnce) {
    TestMachine pc(CLOCKS_PER_DAY - CLOCKS_PER_TICK);
    TickRead r = read_ticks();
    EXPECT_EQ(r.ticks, 0x1800AFu);
    EXPECT_EQ(r.al, 0);

    advance_to(CLOCKS_PER_DAY + 3 * CLOCKS_PER_TICK);
    r = read_ticks();
    EXPECT_EQ(r.ticks, 3u);
    EXPECT_EQ(r.al, 1);
    r = read_ticks();  // read, so cleared
    EXPECT_EQ(r.al, 0);

    // Two midnights unread still give one flag.
    advance_to(3 * CLOCKS_PER_DAY + 5 * CLOCKS_PER_TICK);
    r = read_ticks();
    EXPECT_EQ(r.ticks, 5u);
    EXPECT_EQ(r.al, 1);
}

TEST(TickCount, FineClockRestartsAtMidnightAndIgnoresTheFlag) {
    TestMachine pc(CLOCKS_PER_DAY - 512);
    fine_timer_setup();
    EXPECT_EQ(fine_clock(), FINE_UNITS_PER_DAY - 2);
    advance_to(CLOCKS_PER_DAY + 2 * 256);
    EXPECT_EQ(fine_clock(), 2);  // the flag went to fine_clock, which drops it
    EXPECT_EQ(read_ticks().al, 0);
}
