// Delays kept: each picture of a GIF, APNG or FLC stays on screen within one of karvelo's
// steps (13.95 ms) of its delay and the whole loop within 1%, as the player plays the file
// under the virtual clock and as the file's speed and empty frames say.
#include <gtest/gtest.h>

#include <cmath>

#include "encode/frame_timing.h"
#include "encode/speed.h"
#include "flc_fixture.h"
#include "fli_check.h"
#include "machine.h"
#include "picture_fixtures.h"
#include "player.h"
#include "read/flc_reader.h"
#include "run_flitool.h"
#include "temp_file.h"
#include "until_recorder.h"
#include "vpc_clock.h"

namespace {

constexpr double CLOCKS_PER_MS = vpc::CLOCK_HZ / 1000.0;

// A GIF of 40x30 pictures, each a colour of its own, with the delays given in hundredths.
std::vector<uint8_t> gif_with_delays(const std::vector<int>& hundredths) {
    std::vector<uint8_t> palette(768, 0);
    std::vector<RawGifFrame> frames;
    for (size_t i = 0; i < hundredths.size(); ++i) {
        palette[3 * (i + 1)] = static_cast<uint8_t>(40 + 20 * i);
        palette[3 * (i + 1) + 1] = static_cast<uint8_t>(255 - 20 * i);
        frames.push_back(RawGifFrame{0, 0, 40, 30,
                                     std::vector<uint8_t>(40 * 30, static_cast<uint8_t>(i + 1)),
                                     hundredths[i], 8});
    }
    return gif_by_hand(40, 30, palette, frames);
}

void expect_within_tolerance(const std::vector<double>& shown_ms,
                             const std::vector<double>& delays_ms, double slack_ms = 0) {
    ASSERT_EQ(shown_ms.size(), delays_ms.size());
    double shown = 0, wanted = 0;
    for (size_t i = 0; i < shown_ms.size(); ++i) {
        EXPECT_NEAR(shown_ms[i], delays_ms[i], SPEED_STEP_MS + slack_ms) << "picture " << i + 1;
        shown += shown_ms[i];
        wanted += delays_ms[i];
    }
    EXPECT_NEAR(shown, wanted, LOOP_TOLERANCE * wanted + slack_ms) << "the loop";
}

}  // namespace

TEST(DelayTiming, EachPictureAndTheLoopAsTheFileSaysThem) {
    const std::vector<std::vector<double>> cases = {
        {100, 500, 500},
        {60, 70, 60, 70, 60, 70, 60, 70, 60, 70, 60, 70, 60, 70, 60, 70},
        {20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
        {1000, 30, 30, 30},
        {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
        {70, 70, 70, 70},  // five steps each: speed 5 and no empty frames
        {5000, 40},
        {1000.0 / 70, 1000.0 / 70},  // 2.4% short in one round: 15 rounds are 31 steps
    };
    for (const std::vector<double>& delays : cases) {
        SCOPED_TRACE(::testing::PrintToString(delays));
        const FrameTiming t = timing_for_delays(delays);
        std::vector<double> shown, wanted;
        for (int n : t.frames) shown.push_back(n * t.speed * SPEED_STEP_MS);
        for (int r = 0; r < t.rounds; ++r)
            wanted.insert(wanted.end(), delays.begin(), delays.end());
        expect_within_tolerance(shown, wanted);
    }
    EXPECT_EQ(timing_for_delays({70, 70, 70, 70}).speed, 5);
    EXPECT_EQ(timing_for_delays({70, 70, 70, 70}).frames, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(timing_for_delays({0, 0, 0}).speed, 0) << "back to back stays back to back";
    // 200 ms is 14.34 steps: one round would be 2.4% short, three are 43 steps, 0.05% short.
    EXPECT_EQ(timing_for_delays(std::vector<double>(10, 20)).rounds, 3);
    EXPECT_EQ(timing_for_delays({1000.0 / 70, 1000.0 / 70}).rounds, 15) << "more than 8";
}

TEST(DelayTiming, AGifOf100And500And500MsPlaysAtItsTimesUnderTheVirtualClock) {
    testing_pc::TempDir dir;
    write_bytes(dir.path() + "/in.gif", gif_with_delays({10, 50, 50}));
    const std::string fli = dir.path() + "/out.fli";
    ASSERT_EQ(run_flitool({"make", fli, dir.path() + "/in.gif"}).status, 0);
    const CheckedFli made = check_fli_file(fli);
    const std::vector<int> frames = picture_frames(made);
    ASSERT_EQ(frames.size(), 3u);
    const int pass = made.frames;
    const std::vector<double> delays = {100, 500, 500};

    // The player's own schedule: when the wait for each frame ends, over the second pass (the
    // ring frame takes frame 1's place there).
    {
        testing_pc::TestMachine pc;
        testing_pc::UntilRecorder until(testing_pc::until_shown(static_cast<int16_t>(3 * pass)));
        ASSERT_EQ(play_animation(fli.c_str(), -1, until.callback()), ST_OK);
        auto start = [&](int linear) {  // the wait before linear frame `linear` ended
            for (const testing_pc::Ask& a : until.asks())
                if (a.shown == linear) return a.read_before;
            ADD_FAILURE() << "frame " << linear << " never awaited";
            return uint64_t{0};
        };
        const int first[] = {pass + 1, pass + 1 + frames[0], pass + 1 + frames[0] + frames[1],
                             2 * pass + 1};
        std::vector<double> shown;
        for (int k = 0; k < 3; ++k)
            shown.push_back(double(start(first[k + 1]) - start(first[k])) / CLOCKS_PER_MS);
        expect_within_tolerance(shown, delays);
    }
    // What the display showed: each picture goes out at the first refresh after its frame is
    // read, so its time also moves by less than one refresh (70.086 a second).
    {
        testing_pc::TestMachine pc;
        pc.press_key_at(testing_pc::MIDDAY + static_cast<uint64_t>(3.5 * 1100 * CLOCKS_PER_MS),
                        0x3920);
        ASSERT_EQ(pc.run_main({fli}), 0);
        const auto& repaints = pc.display().repaints;
        // Past the blank screen of the mode set, a repaint for each picture shown.
        std::vector<uint64_t> at;
        for (size_t i = 1; i < repaints.size(); ++i)
            if (repaints[i].pixels != repaints[i - 1].pixels ||
                repaints[i].dac != repaints[i - 1].dac)
                at.push_back(repaints[i].clock);
        ASSERT_GE(at.size(), 8u) << repaints.size() << " repaints; " << pc.output();
        std::vector<double> shown;
        for (size_t k = 3; k < 6; ++k) shown.push_back(double(at[k + 1] - at[k]) / CLOCKS_PER_MS);
        expect_within_tolerance(shown, delays, 1000.0 / 70.086);
    }
}

TEST(DelayTiming, AnFlcsOwnFrameDelaysAreKeptByConvert) {
    using namespace flc_fixture;
    File file;
    file.width = 32;
    file.height = 20;
    file.ms = 70;  // the header's speed, for the frames that give none of their own
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[size_t(i)] = static_cast<uint8_t>(i);
    for (int f = 0; f < 5; ++f)
        file.frames.push_back(
            {{CHUNK_COLOR_256, colour_256(palette, 0, 256)},
             {CHUNK_BRUN, brun(Bytes(32 * 20, static_cast<uint8_t>(f)), 32, 20)}});
    Bytes bytes = file.bytes();
    // Frames 1 and 2 say 100 and 500 ms in their headers; 3 and 4 keep the header's 70.
    const int own[] = {100, 500, 0, 0};
    size_t at = 128;
    for (int f = 0; f < 4; ++f) {
        bytes[at + 8] = static_cast<uint8_t>(own[f]);
        bytes[at + 9] = static_cast<uint8_t>(own[f] >> 8);
        at += bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
    }
    testing_pc::TempDir dir;
    write_bytes(dir.path() + "/in.flc", bytes);
    const ToolRun run = run_flitool({"convert", dir.path() + "/in.flc", dir.path() + "/out.fli"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedFli fli = check_fli_file(dir.path() + "/out.fli");
    std::vector<double> shown;
    for (int n : picture_frames(fli)) shown.push_back(n * fli.speed * SPEED_STEP_MS);
    std::vector<double> wanted;
    for (size_t r = 0; r < shown.size() / 4; ++r) wanted.insert(wanted.end(), {100, 500, 70, 70});
    expect_within_tolerance(shown, wanted);
}
