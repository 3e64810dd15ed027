// Channel 0 of the virtual PC's interval timer: modes, reload, latches and byte access.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware.h"
#include "machine.h"
#include "platform.h"
#include "vpc_clock.h"

using testing_pc::TestMachine;

namespace {

constexpr uint64_t TICK = (testing_pc::MIDDAY / 65536 + 1) * 65536;

uint16_t read_count() {
    const uint8_t low = port_in(0x40);
    return reg_word(port_in(0x40), low);
}

uint16_t latched_count() {
    port_out(0x43, 0x00);
    return read_count();
}

}  // namespace

TEST(IntervalTimer, SquareWaveAfterResetRateGeneratorAfterSetup) {
    struct Case {
        uint64_t since_tick;
        uint16_t mode3;  // down by two, twice a tick
        uint16_t mode2;  // down by one, once a tick
    };
    const Case cases[] = {
        {0, 0x0000, 0x0000},     {1, 0xFFFE, 0xFFFF},     {16384, 0x8000, 0xC000},
        {32767, 0x0002, 0x8001}, {32768, 0x0000, 0x8000}, {49152, 0x8000, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since_tick);
        TestMachine pc(TICK + c.since_tick);
        EXPECT_EQ(latched_count(), c.mode3);
        fine_timer_setup();
        EXPECT_EQ(latched_count(), c.mode2);
    }
}

TEST(IntervalTimer, ReloadAndByteAccess) {
    TestMachine pc(TICK + 0x100);
    // Low then high byte, mode 2, reload 1000h: the count runs within 1000h clocks.
    port_out(0x43, 0x34);
    const uint16_t held = latched_count();
    vpc::clock_advance(50);
    EXPECT_EQ(latched_count(), held);  // no count loaded yet: the counter stands
    port_out(0x40, 0x00);
    EXPECT_EQ(latched_count(), held);
    port_out(0x40, 0x10);
    EXPECT_EQ(latched_count(), 0x1000 - (TICK + 0x100 + 50) % 0x1000);

    // Low byte only: one write loads, and one read gives the low byte.
    port_out(0x43, 0x14);
    port_out(0x40, 0x80);
    const uint64_t now = vpc::clock_now();
    port_out(0x43, 0x00);
    EXPECT_EQ(port_in(0x40), 0x80 - now % 0x80);
    EXPECT_EQ(port_in(0x40), 0x80 - now % 0x80);  // live again after the latch is read

    // High byte only.
    port_out(0x43, 0x24);
    port_out(0x40, 0x02);
    port_out(0x43, 0x00);
    EXPECT_EQ(port_in(0x40), (0x200 - vpc::clock_now() % 0x200) >> 8);
}

TEST(IntervalTimer, ASecondLatchWhileOneIsUnreadIsIgnored) {
    TestMachine pc(TICK + 0x1234);
    fine_timer_setup();
    port_out(0x43, 0x00);
    vpc::clock_advance(0x300);
    port_out(0x43, 0x01);  // ignored
    EXPECT_EQ(read_count(), 0x10000 - 0x1234);

    // Read out, the latch is free: the next one takes the count of its own moment.
    port_out(0x43, 0x00);
    EXPECT_EQ(read_count(), 0x10000 - 0x1534);

    // A half-read latch still holds: the high byte comes from the latched count.
    port_out(0x43, 0x00);
    EXPECT_EQ(port_in(0x40), 0xCC);
    vpc::clock_advance(0x1000);
    port_out(0x43, 0x00);  // ignored
    EXPECT_EQ(port_in(0x40), 0xEA);
}

TEST(IntervalTimer, UnlatchedReadsAlternateLowAndHighOfTheLiveCount) {
    TestMachine pc(TICK + 0x0102);
    fine_timer_setup();
    EXPECT_EQ(port_in(0x40), 0xFE);
    vpc::clock_advance(0x100);
    EXPECT_EQ(port_in(0x40), 0xFD);  // the high byte, of the count 0FDFEh
    EXPECT_EQ(port_in(0x40), 0xFE);  // the low byte again
    EXPECT_EQ(port_in(0x43), 0xFF);  // the control port is write-only
}
