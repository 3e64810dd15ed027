// Playback timing to the clock under virtual time: waits end at the first clock that reads
// their target, across midnight too, and a key ends playback at the moment it arrives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fli_writer.h"
#include "hardware.h"
#include "machine.h"
#include "player.h"
#include "solid_frames.h"
#include "temp_file.h"
#include "until_recorder.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "vpc_vga.h"

using testing_pc::Ask;
using testing_pc::solid_frames;
using testing_pc::TempFile;
using testing_pc::TestMachine;
using testing_pc::until_shown;
using testing_pc::UntilRecorder;

namespace {

constexpr uint64_t UNIT = 256;

}  // namespace

TEST(PlaybackTiming, WaitsEndExactlySpeedTimes65UnitsApartAcrossMidnight) {
    // Frame 1 shortly before midnight; later waits straddle it.
    TestMachine pc(vpc::CLOCKS_PER_DAY - 800 * UNIT);
    const TempFile file(solid_frames(4, 5));
    UntilRecorder until(until_shown(7));

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);

    // asks[k + 1].read_before is where wait k ended: at a unit's start, the first clock
    // at which the virtual PC shows a new reading and the reading is exact.
    const std::vector<Ask>& asks = until.asks();
    ASSERT_EQ(asks.size(), 8u);
    for (size_t k = 2; k < asks.size(); ++k) {
        EXPECT_EQ(asks[k].read_before % UNIT, 0u) << "wait " << k - 1;
        if (k > 2) {
            EXPECT_EQ(asks[k].read_before - asks[k - 1].read_before, 325 * UNIT)
                << "wait " << k - 1;
        }
    }
    EXPECT_LT(asks[2].read_before, vpc::CLOCKS_PER_DAY);
    EXPECT_GT(asks.back().read_before, vpc::CLOCKS_PER_DAY);
}

TEST(PlaybackTiming, AKeyEndsPlaybackAtTheClockItArrivesAndOnlyItIsTaken) {
    TestMachine pc;
    const TempFile file(solid_frames(4, 5));
    const uint64_t due = vpc::clock_now() + 500 * UNIT + 77;  // while frame 3 is awaited
    pc.press_key_at(due, vpc::KEY_ESC);
    pc.press_key_at(due, 0x1E61);

    EXPECT_EQ(play_until_key(file.path().c_str()), ST_OK);

    EXPECT_EQ(vpc::clock_now(), due);
    EXPECT_EQ(vpc::keys_waiting(), 1u);
    EXPECT_EQ(key_pending(), 0x1E61);
    EXPECT_EQ(vpc_video_memory[0], 2);  // frame 3 never drawn
}

TEST(PlaybackTiming, CtrlBreakStopsPlaybackAndHidesNothing) {
    TestMachine pc;
    const TempFile file(solid_frames(4, 5));
    const uint64_t due = vpc::clock_now() + 100 * UNIT;
    pc.press_key_at(due, vpc::KEY_CTRL_BREAK);
    pc.press_key_at(due, 0x1E61);

    EXPECT_EQ(play_until_key(file.path().c_str()), ST_OK);

    EXPECT_EQ(vpc::clock_now(), due);
    EXPECT_EQ(key_pending(), 0x1E61);  // only the break was taken
}
