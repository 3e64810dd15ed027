// Colour reduction of truecolour frames: which frames share a palette, and that the answer
// does not depend on how many cores did the work.
#include "fit/quantise.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "parallel.h"
#include "picture.h"

namespace {

// A smooth picture of many colours, moved by `shift`; `hue` turns its colours.
std::vector<uint8_t> smooth(double shift, double hue = 0) {
    std::vector<uint8_t> rgb(3 * SCREEN_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint8_t* p = &rgb[3 * (y * SCREEN_WIDTH + x)];
            const double u = (x + shift) / SCREEN_WIDTH;
            const double v = double(y) / SCREEN_HEIGHT;
            p[0] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(6 * u + 2 * v + hue));
            p[1] = static_cast<uint8_t>(255 * v);
            p[2] = static_cast<uint8_t>(127.5 + 127.5 * std::cos(4 * v - 3 * u + hue));
        }
    return rgb;
}

std::vector<SourcePicture> reduce(const std::vector<std::vector<uint8_t>>& frames) {
    return quantise_frames(frames, {}, nullptr);
}

}  // namespace

TEST(Quantise, ARunsPaletteIsMadeOfAllItsFrames) {
    // Frame 1 alone has a white patch: a palette made of any later frame has nothing near
    // white, and would serve frame 1 so badly that the run would break.
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 4; ++f) frames.push_back(smooth(2.0 * f));
    for (int y = 80; y < 120; ++y)
        for (int x = 140; x < 180; ++x) std::fill_n(&frames[0][3 * (y * SCREEN_WIDTH + x)], 3, 255);
    const std::vector<SourcePicture> out = reduce(frames);
    for (size_t f = 1; f < out.size(); ++f)
        EXPECT_TRUE(out[f].palette == out[0].palette) << "frame " << f + 1;
    const uint8_t* patch = &out[0].rgb[3 * (100 * SCREEN_WIDTH + 160)];
    EXPECT_GT(std::min({patch[0], patch[1], patch[2]}), 245);
}

TEST(Quantise, OneCoreDecidesAsAllCoresDo) {
    // Two scenes, the second moving fast: runs of several lengths, some split.
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 6; ++f) frames.push_back(smooth(1.0 * f));
    for (int f = 0; f < 6; ++f) frames.push_back(smooth(30.0 * f, 2.5));
    const std::vector<SourcePicture> all = reduce(frames);

    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &before)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(worker_count(), 1);
    const std::vector<SourcePicture> alone = reduce(frames);
    sched_setaffinity(0, sizeof before, &before);

    int palettes = 1;
    for (size_t f = 0; f < frames.size(); ++f) {
        EXPECT_TRUE(alone[f].indices == all[f].indices) << "frame " << f + 1;
        EXPECT_TRUE(alone[f].palette == all[f].palette) << "frame " << f + 1;
        palettes += f > 0 && all[f].palette != all[f - 1].palette;
    }
    EXPECT_GT(palettes, 2) << "a case with runs to decide";
}

TEST(Parallel, TheFirstFailureInOrderIsReportedWhateverTheTiming) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            parallel_for(200, [](size_t i) {
                if (i % 37 == 11) throw std::runtime_error(std::to_string(i));
            });
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "11");
        }
    }
}
