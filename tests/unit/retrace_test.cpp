// Port 3DAh of the virtual PC: vertical retrace of a 70.086 Hz refresh.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware.h"
#include "machine.h"
#include "platform.h"
#include "vpc_clock.h"
#include "vpc_refresh.h"

using testing_pc::TestMachine;

TEST(Retrace, SeventyFramesASecondEachWithTwoLinesOfRetrace) {
    // 25.175 MHz over 800 x 449 dots: 70.086 Hz.
    EXPECT_EQ(vpc::retraces_started(1000 * vpc::CLOCK_HZ - 1), 70087u);  // 0 to 70086
    for (uint64_t index : {0ull, 1ull, 12345ull, 9876543ull}) {
        SCOPED_TRACE(index);
        const uint64_t start = vpc::retrace_start(index);
        const uint64_t end = vpc::retrace_end(index);
        EXPECT_NEAR(static_cast<double>(end - start), 75.8, 1.0);  // 1600 dots
        EXPECT_NEAR(static_cast<double>(vpc::retrace_start(index + 1) - start), 17024.7, 1.0);
        EXPECT_FALSE(vpc::in_vertical_retrace(start - 1));
        EXPECT_TRUE(vpc::in_vertical_retrace(start));
        EXPECT_TRUE(vpc::in_vertical_retrace(end - 1));
        EXPECT_FALSE(vpc::in_vertical_retrace(end));
    }
}

TEST(Retrace, StatusPortShowsBitThreeOnlyDuringRetrace) {
    const uint64_t index = testing_pc::MIDDAY / 17024;
    const uint64_t start = vpc::retrace_start(index);
    const uint64_t end = vpc::retrace_end(index);
    struct Case {
        uint64_t clock;
        uint8_t status;
    };
    for (const Case& c :
         {Case{start - 1, 0x00}, Case{start, 0x09}, Case{end - 1, 0x09}, Case{end, 0x00}}) {
        SCOPED_TRACE(c.clock);
        TestMachine pc(c.clock);
        EXPECT_EQ(port_in(0x3DA), c.status);
        EXPECT_EQ(vpc::clock_now(), c.clock);  // a first look takes no time
    }
}

TEST(Retrace, WaitEndsAtTheRetracesStartOrAtOnceDuringOne) {
    const uint64_t index = testing_pc::MIDDAY / 17024;
    const uint64_t start = vpc::retrace_start(index);
    {
        TestMachine pc(start - 9000);
        wait_vertical_retrace();
        EXPECT_EQ(vpc::clock_now(), start);
    }
    {
        TestMachine pc(start + 40);
        wait_vertical_retrace();
        EXPECT_EQ(vpc::clock_now(), start + 40);
        // Waited for again at once: the same retrace is still under way, one port access
        // later.
        wait_vertical_retrace();
        EXPECT_EQ(vpc::clock_now(), start + 41);
    }
}

TEST(Retrace, APollForTheEndOfRetraceEndsThereAndTheNextWaitAtTheNextStart) {
    const uint64_t index = testing_pc::MIDDAY / 17024;
    TestMachine pc(vpc::retrace_start(index) + 10);
    int reads = 1;
    while (port_in(0x3DA) & 0x08) ++reads;
    EXPECT_EQ(vpc::clock_now(), vpc::retrace_end(index));
    // One read a clock, the last one at the retrace's end.
    EXPECT_EQ(reads,
              static_cast<int>(vpc::retrace_end(index) - vpc::retrace_start(index)) - 10 + 1);
    wait_vertical_retrace();
    EXPECT_EQ(vpc::clock_now(), vpc::retrace_start(index + 1));
}

TEST(Retrace, AWakeAfterTheRetraceEndedStillReportsIt) {
    // A host that sleeps toward a retrace may wake after its 64 us are over; a program polling
    // without pause would have seen it, so the first read after the wake reports it.
    TestMachine pc;
    const uint64_t index = vpc::retraces_started(vpc::clock_now());
    const uint64_t start = vpc::retrace_start(index);
    vpc::clock_advance(start - 1000 - vpc::clock_now());
    // The late wake: at the retrace's start, time jumps past its end.
    vpc::clock_schedule(start, [] { vpc::clock_advance(500); });

    wait_vertical_retrace();

    EXPECT_GE(vpc::clock_now(), vpc::retrace_end(index));
    EXPECT_LT(vpc::clock_now(), vpc::retrace_start(index + 1));
    // The next wait is for the next retrace, not a second report of this one.
    wait_vertical_retrace();
    EXPECT_TRUE(vpc::in_vertical_retrace(vpc::clock_now()));
    EXPECT_EQ(vpc::retraces_started(vpc::clock_now()) - 1, index + 1);
}
