// The bundled demo: a sound file that uses every kind of chunk, whose frames are the demo's
// pictures exactly, and whose ring frame closes the loop with an ordinary step.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/demo_pictures.h"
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

// As make does: a picture (or any file that is not an FLI) under the name is left alone,
// and so is a name that does not end in .fli, unless --force says so.
TEST(Demo, RefusesToReplaceAFileThatIsNotAnFliUnlessForced) {
    testing_pc::TempDir dir;
    const std::string photo = dir.path() + "/photo.jpg";
    const std::string notes = dir.path() + "/notes.fli";
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    for (const std::string& path : {photo, notes}) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::ssize(jpeg));
    }
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"demo", photo}, "does not end in .fli"},
        {{"demo", notes}, "is not an FLI file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolRun run = run_flitool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(read_bytes(c.args[1]) == jpeg);
    }
    // Over an FLI file, and with --force over anything.
    ASSERT_EQ(run_flitool({"demo", "--force", notes}).status, 0);
    EXPECT_TRUE(read_bytes(notes) == read_bytes(DEMO_FLI));
    ASSERT_EQ(run_flitool({"demo", notes}).status, 0);
    EXPECT_TRUE(read_bytes(notes) == read_bytes(DEMO_FLI));
}
