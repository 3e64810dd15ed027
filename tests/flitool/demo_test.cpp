// The bundled demo: a sound file that uses every kind of chunk, whose frames are the demo's
// pictures exactly, and whose ring frame closes the loop with an ordinary step.
#include <gtest/gtest.h>

#include "demo_pictures.h"
#include "fli.h"
#include "fli_check.h"
#include "run_flitool.h"
#include "temp_file.h"

TEST(Demo, IsSoundUsesEveryChunkAndLoopsWithoutASeam) {
    testing_pc::TempDir dir;
    const std::string fli = dir.path() + "/demo.fli";
    const ToolRun run = run_flitool({"demo", fli});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedFli file = check_fli_file(fli);
    EXPECT_EQ(file.frames, DEMO_FRAMES);
    EXPECT_EQ(file.speed, DEMO_SPEED);
    EXPECT_EQ(file.types(),
              (std::set<uint16_t>{CHUNK_COLOR, CHUNK_LC, CHUNK_BLACK, CHUNK_BRUN, CHUNK_COPY}));
    ASSERT_EQ(file.decoded.size(), static_cast<size_t>(DEMO_FRAMES) + 1);
    for (int t = 0; t < DEMO_FRAMES; ++t)
        EXPECT_TRUE(same_on_screen(file.decoded[t], demo_picture(t))) << "frame " << t + 1;
    // No seam: the last frame leads to frame 1 by a step like any other, with a palette
    // change and a small picture change, not a cut.
    ASSERT_EQ(file.chunks.back().size(), 2u);
    EXPECT_EQ(file.chunks.back()[1], CHUNK_LC);
}

TEST(Demo, TheBuildMadeIt) {
    const std::vector<uint8_t> built = read_bytes(DEMO_FLI);
    ASSERT_FALSE(built.empty());
    testing_pc::TempDir dir;
    ASSERT_EQ(run_flitool({"demo", dir.path() + "/again.fli"}).status, 0);
    EXPECT_TRUE(read_bytes(dir.path() + "/again.fli") == built) << "the same every time";
}
