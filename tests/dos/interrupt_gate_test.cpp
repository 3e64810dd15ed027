// The DOS interrupt gate: every register in and out, the flags, and the caller's stack kept
// when a handler returns with its stack off by a word.
#include <gtest/gtest.h>

#include "dosbox_run.h"

TEST(DosInterruptGate, PassesEveryRegisterBothWaysAndSurvivesAHandlerThatLeavesItsFlags) {
    dos_testing::DosboxRun dos;
    ASSERT_TRUE(dos.run({"PROBE GATE > GATE.TXT"}));
    EXPECT_EQ(dos.text("GATE.TXT"), "gate ok\r\n");
}
