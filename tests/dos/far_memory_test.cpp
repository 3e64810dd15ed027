// The DOS far memory operations and heap blocks, checked on a real-mode machine.
#include <gtest/gtest.h>

#include "dosbox_run.h"

TEST(DosFarMemory, MovesFillsAndStepsReachTheRightBytes) {
    dos_testing::DosboxRun dos;
    ASSERT_TRUE(dos.run({"PROBE FAR > FAR.TXT"}));
    EXPECT_EQ(dos.text("FAR.TXT"), "far ok\r\n");
}
