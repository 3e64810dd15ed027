// Idling under the virtual clock: a polling wait passes time one fine-clock unit a poll and
// ends exactly at its target.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware.h"
#include "machine.h"
#include "player.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

using testing_pc::TestMachine;

namespace {

// The playback loop's wait: ask, read the clock, until the target is reached.
struct WaitResult {
    bool stopped;
    FineTime now;
    int polls;
};

WaitResult wait_until(FineTime target) {
    WaitResult r = {false, 0, 0};
    do {
        ++r.polls;
        if (!stop_on_key(0, 0, 0)) {
            r.stopped = true;
            return r;
        }
        r.now = fine_clock();
    } while (r.now < target);
    return r;
}

}  // namespace

TEST(Idle, AWaitEndsAtTheFirstClockOfItsTargetUnitOnePollAUnit) {
    for (uint64_t offset : {0u, 1u, 200u}) {
        SCOPED_TRACE(offset);
        TestMachine pc(testing_pc::MIDDAY + offset);
        fine_timer_setup();
        const FineTime start = fine_clock();
        const FineTime target = start + 325;
        const WaitResult r = wait_until(target);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.now, target);
        EXPECT_EQ(vpc::clock_now(), static_cast<uint64_t>(target) * 256);
        // One poll a unit. Between unit starts the high byte reads a unit ahead, so that
        // unit is read once more at its own start.
        EXPECT_EQ(r.polls, offset == 0 ? 325 : 326);
    }
}

TEST(Idle, AKeyEndsTheWaitAtItsOwnClock) {
    TestMachine pc;
    fine_timer_setup();
    const FineTime start = fine_clock();
    const uint64_t due = vpc::clock_now() + 100 * 256 + 77;
    pc.press_key_at(due, vpc::KEY_ESC);
    const WaitResult r = wait_until(start + 325);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(vpc::clock_now(), due);
    EXPECT_EQ(vpc::keys_waiting(), 0u);
}

TEST(Idle, RepeatsExactly) {
    uint64_t ends[2];
    for (uint64_t& end : ends) {
        TestMachine pc(testing_pc::MIDDAY + 12345);
        fine_timer_setup();
        wait_vertical_retrace();
        wait_until(fine_clock() + 1000);
        wait_vertical_retrace();
        end = vpc::clock_now();
    }
    EXPECT_EQ(ends[0], ends[1]);
}

TEST(IdleDeathTest, WaitingForAKeyThatCannotComeStopsTheTest) {
    EXPECT_DEATH(
        {
            TestMachine pc;
            key_take();
        },
        "never comes");
}
