// The BIOS key buffer of the virtual PC and the player's look at it.
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware.h"
#include "machine.h"
#include "player.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

using testing_pc::TestMachine;

TEST(KeyBuffer, HoldsFifteenKeysInOrder) {
    TestMachine pc;
    for (uint16_t i = 1; i <= 15; ++i) EXPECT_TRUE(vpc::key_push(0x1E00 + i));
    EXPECT_FALSE(vpc::key_push(0x1F73));  // full: lost, as on a PC
    EXPECT_EQ(vpc::keys_waiting(), 15u);

    EXPECT_EQ(key_pending(), 0x1E01);
    EXPECT_EQ(key_pending(), 0x1E01);  // looking leaves it
    for (uint16_t i = 1; i <= 15; ++i) EXPECT_EQ(key_take(), 0x1E00 + i);
    EXPECT_EQ(key_pending(), 0);
    EXPECT_EQ(vpc::keys_waiting(), 0u);
}

TEST(KeyBuffer, CtrlBreakIsSeenTakenAndHidesNothing) {
    TestMachine pc;
    pc.press_key(vpc::KEY_CTRL_BREAK);
    pc.press_key(0x1E61);
    EXPECT_EQ(key_pending(), KEY_BREAK);
    EXPECT_EQ(stop_on_key(0, 0, 0), 0);  // stops the player, and is taken
    EXPECT_EQ(key_pending(), 0x1E61);
    EXPECT_EQ(stop_on_key(0, 0, 0), 0);
    EXPECT_EQ(key_pending(), 0);
    EXPECT_EQ(stop_on_key(0, 0, 0), 1);
}

TEST(KeyBuffer, TakeWaitsForTheNextKey) {
    TestMachine pc;
    const uint64_t due = vpc::clock_now() + 123457;
    pc.press_key_at(due, vpc::KEY_ESC);
    EXPECT_EQ(key_take(), vpc::KEY_ESC);
    EXPECT_EQ(vpc::clock_now(), due);
}

TEST(KeyBuffer, APollSeesAKeyTheMomentItArrives) {
    TestMachine pc;
    fine_timer_setup();
    const uint64_t due = vpc::clock_now() + 10000;
    pc.press_key_at(due, vpc::KEY_ESC);
    int polls = 0;
    while (stop_on_key(0, 0, 0)) {
        fine_clock();
        ++polls;
    }
    EXPECT_EQ(vpc::clock_now(), due);
    EXPECT_EQ(polls, 40);  // one a unit: the first, then one for each of 10000 / 256 units
    EXPECT_EQ(vpc::keys_waiting(), 0u);
}
