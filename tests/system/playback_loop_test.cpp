// The playback loop on the virtual PC: the order of its asks, its passes from frame 2, its
// counters, its pacing and its stop, with frames that mark video memory's first byte so that
// each ask shows which frame of the file was last drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "fli_writer.h"
#include "vpc_heap.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "player.h"
#include "temp_file.h"
#include "until_recorder.h"
#include "vpc.h"
#include "vpc_keyboard.h"
#include "vpc_vga.h"

using fli_writer::Bytes;
using testing_pc::Ask;
using testing_pc::fine_reading_at;
using testing_pc::TempFile;
using testing_pc::TestMachine;
using testing_pc::until_shown;
using testing_pc::UntilRecorder;

namespace {

// An LC change that puts `id` into the picture's first pixel and nothing else.
Bytes mark(uint8_t id) {
    return {0, 0, 1, 0, 1, 0, 1, id};
}

// Frames 1..n marked 1..n, and a ring frame marked n + 1.
Bytes marked_animation(int n, int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    for (int i = 1; i <= n; ++i) anim.add_frame().chunk(CHUNK_LC, mark(static_cast<uint8_t>(i)));
    anim.add_ring().chunk(CHUNK_LC, mark(static_cast<uint8_t>(n + 1)));
    return anim.bytes();
}

// Frames without data: reading them takes no time and draws nothing, so the loop's own
// pacing shows alone.
Bytes empty_animation(int n, int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    for (int i = 0; i < n; ++i) anim.add_frame();
    anim.add_ring();
    return anim.bytes();
}

// The frame of the file drawn last when `shown` is asked, for n frames a pass.
int drawn_at(int shown, int n) {
    return shown <= 1 ? shown : 2 + (shown - 2) % n;
}

}  // namespace

TEST(PlaybackLoop, PlaysFrameOneOnceThenPassesFromFrameTwo) {
    TestMachine pc;
    const int n = 3;
    TempFile file(marked_animation(n, 0));
    UntilRecorder until(until_shown(10));

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

    ASSERT_EQ(until.asks().size(), 11u);
    for (int k = 0; k <= 10; ++k) {
        const Ask& ask = until.asks()[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(ask.shown, k);
        EXPECT_EQ(ask.frames, n);
        EXPECT_EQ(ask.passes, k == 0 ? 0 : (k - 1) / n);
        EXPECT_EQ(ask.first_pixel, drawn_at(k, n));
    }
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
}

TEST(PlaybackLoop, CountersWrapAt32767AndPlaybackGoesOn) {
    TestMachine pc;
    TempFile file(marked_animation(1, 0));
    UntilRecorder until(until_shown(-32766));

    EXPECT_EQ(play_animation(file.path().c_str(), 0, until.callback()), ST_OK);

    const std::vector<Ask>& asks = until.asks();
    ASSERT_EQ(asks.size(), 32771u);  // 0 to 32767, then -32768 to -32766
    EXPECT_EQ(asks[32767].shown, 32767);
    EXPECT_EQ(asks[32768].shown, -32768);
    EXPECT_EQ(asks[32769].shown, -32767);
    // One frame a pass: the pass counter wraps one frame later.
    EXPECT_EQ(asks[32768].passes, 32767);
    EXPECT_EQ(asks[32769].passes, -32768);
    EXPECT_EQ(asks[32770].first_pixel, 2);  // still the ring frame, pass after pass
}

TEST(PlaybackLoop, AKeyWaitingBeforeFrameOneStopsWithNothingDrawn) {
    TestMachine pc;
    TempFile file(marked_animation(2, 5));
    pc.press_key(0x1C0D);

    EXPECT_EQ(play_until_key(file.path().c_str()), ST_OK);

    EXPECT_EQ(vpc_video_memory[0], 0);
    EXPECT_EQ(vpc::keys_waiting(), 0u);
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
}

TEST(PlaybackLoop, AKeyDuringPlaybackIsTakenAndNothingIsPrinted) {
    TestMachine pc;
    TempFile file(marked_animation(4, 5));
    pc.press_key_at(testing_pc::MIDDAY + 1193182, 0x011B);  // a second in

    EXPECT_EQ(pc.run_main({file.path()}), 0);

    EXPECT_TRUE(pc.lines().empty());
    EXPECT_EQ(vpc::keys_waiting(), 0u);
    EXPECT_EQ(vpc::current_video_mode(), 0x03);
    EXPECT_FALSE(pc.display().is_open);
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_GT(pc.display().repaints.size(), 10u);  // it did play for a while
}

TEST(PlaybackLoop, WaitsAreSpeedTimes65UnitsFromTheEndOfOneToTheEndOfTheNext) {
    for (const int16_t speed : {1, 5, 70}) {
        SCOPED_TRACE(speed);
        TestMachine pc;
        TempFile file(empty_animation(3, speed));
        UntilRecorder until(until_shown(12));

        EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

        // Wait k starts from the reading that ended wait k - 1 (or followed frame 1) and ends
        // with the reading seen before the asks of shown == k + 1.
        const std::vector<Ask>& asks = until.asks();
        ASSERT_EQ(asks.size(), 13u);
        for (size_t k = 1; k + 1 < asks.size(); ++k) {
            EXPECT_EQ(
                fine_reading_at(asks[k + 1].read_before) - fine_reading_at(asks[k].read_before),
                speed * 65)
                << "wait " << k;
        }
    }
}

TEST(PlaybackLoop, AGivenSpeedOverridesTheHeaderAndDrawingTimeIsNotAdded) {
    TestMachine pc;
    // Frames with data wait for the retrace before they are drawn; the rhythm must not stretch.
    TempFile file(marked_animation(3, 70));
    UntilRecorder until(until_shown(8));

    EXPECT_EQ(play_animation(file.path().c_str(), 5, until.callback()), ST_OK);

    const std::vector<Ask>& asks = until.asks();
    ASSERT_EQ(asks.size(), 9u);
    for (size_t k = 1; k + 1 < asks.size(); ++k) {
        EXPECT_EQ(fine_reading_at(asks[k + 1].read_before) - fine_reading_at(asks[k].read_before),
                  325)
            << "wait " << k;
    }
}

TEST(PlaybackLoop, SpeedZeroAndNegativeIntervalsPlayBackToBack) {
    // Speed 0, and header speeds whose interval is negative (also past -504, where a 16-bit
    // product would have wrapped round to a long wait).
    for (const int16_t speed : {0, -1, -504, -505, -32768}) {
        SCOPED_TRACE(speed);
        TestMachine pc;
        TempFile file(empty_animation(2, speed));
        UntilRecorder until(until_shown(6));

        EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

        for (const Ask& ask : until.asks()) EXPECT_EQ(ask.count, 1u) << "shown " << ask.shown;
    }
}

TEST(PlaybackLoop, SlowSpeedsStaySlow) {
    // 600 steps is 39,000 units: past what a 16-bit interval could hold.
    TestMachine pc;
    TempFile file(empty_animation(2, 600));
    UntilRecorder until(until_shown(3));

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

    const std::vector<Ask>& asks = until.asks();
    ASSERT_EQ(asks.size(), 4u);
    EXPECT_EQ(fine_reading_at(asks[2].read_before) - fine_reading_at(asks[1].read_before),
              600 * 65);
}

TEST(PlaybackLoop, NoFramesInAPassHoldsFrameOneAndStaysStoppable) {
    for (const int16_t frames : {0, -1, -32768}) {
        SCOPED_TRACE(frames);
        TestMachine pc;
        fli_writer::Animation anim;
        anim.header.frames = frames;
        anim.add_frame().chunk(CHUNK_LC, mark(7));
        anim.add_ring().chunk(CHUNK_LC, mark(8));
        TempFile file(anim.bytes());
        UntilRecorder until([&](int16_t, int16_t) { return until.total_asks() < 500; });

        EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

        EXPECT_EQ(until.total_asks(), 500u);
        EXPECT_EQ(vpc_video_memory[0], 7);
        for (const Ask& ask : until.asks()) {
            EXPECT_EQ(ask.shown, 0);
            EXPECT_EQ(ask.passes, 0);
        }
        EXPECT_EQ(vpc::files_open(), 0u);
    }
}

TEST(PlaybackLoop, AWaitAcrossMidnightEndsOnTime) {
    // Start a little before midnight; speed 70 is about a second a frame.
    const uint64_t day = 0x1800B0ull * 65536;
    TestMachine pc(day - 3 * 1193182);
    TempFile file(empty_animation(2, 70));
    // Bounded, so that a wait stuck until the next day fails instead of hanging.
    UntilRecorder until(
        [&](int16_t shown, int16_t) { return shown != 7 && until.total_asks() < 200000; });

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

    const std::vector<Ask>& asks = until.asks();
    ASSERT_EQ(asks.size(), 8u);
    for (size_t k = 1; k + 1 < asks.size(); ++k) {
        const uint64_t took = asks[k + 1].read_before - asks[k].read_before;
        // 70 * 65 units of 256 clocks, give or take the unit and tick the readings lag by.
        EXPECT_NEAR(static_cast<double>(took), 70.0 * 65 * 256, 65536.0 + 256) << "wait " << k;
    }
    EXPECT_GT(asks.back().read_before, day);  // it did cross
}
