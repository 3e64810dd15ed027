// The keys a PC BIOS's INT 16h functions 00h and 01h never report (those only the enhanced
// functions 10h and 11h do, such as F11 and F12) do not stop playback on the virtual PC
// either, as on DOS; the grey keys' E0h prefix comes out translated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fli_writer.h"
#include "hardware.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "temp_file.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

using testing_pc::MIDDAY;
using testing_pc::TempFile;
using testing_pc::TestMachine;

namespace {

constexpr uint64_t SECOND = 1193182;

fli_writer::Bytes four_frames() {
    fli_writer::Animation anim;
    anim.header.speed = 5;
    for (uint8_t i = 1; i <= 4; ++i) {
        anim.add_frame().chunk(CHUNK_LC, fli_writer::Bytes{0, 0, 1, 0, 1, 0, 1, i});
    }
    anim.add_ring().chunk(CHUNK_LC, fli_writer::Bytes{0, 0, 1, 0, 1, 0, 1, 5});
    return anim.bytes();
}

}  // namespace

TEST(ExtendedKeys, OnlyEnhancedKeysAreDroppedAndTheKeyAfterThemStopsPlayback) {
    TempFile file(four_frames());
    const struct {
        const char* name;
        uint16_t code;
        bool stops;
    } keys[] = {
        {"F11", 0x8500, false},
        {"F12", 0x8600, false},
        {"shift+F12", 0x8800, false},
        {"alt+F12", 0x8C00, false},
        {"ctrl+Up", 0x8D00, false},
        {"alt+Tab", 0xA500, false},
        {"alt+keypad Enter", 0xA600, false},
        {"keypad 5, Num Lock off", 0x4CF0, false},
        {"ctrl+keypad 8", 0x8D00, false},
        {"keypad 1", 0x4F31, true},
        {"F10", 0x4400, true},
        {"alt+=", 0x8300, true},
        {"ctrl+PageUp", 0x8400, true},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        TestMachine pc;
        pc.press_key_at(MIDDAY + SECOND, key.code);
        pc.press_key_at(MIDDAY + 2 * SECOND, 0x011B);

        EXPECT_EQ(pc.run_main({file.path()}), 0);

        EXPECT_TRUE(pc.lines().empty());
        // A key that stops ends playback at once; a dropped one leaves it to the Esc a
        // second later.
        EXPECT_EQ(vpc::keys_waiting(), 0u);
        EXPECT_GE(vpc::clock_now(), MIDDAY + (key.stops ? 1 : 2) * SECOND);
        EXPECT_LT(vpc::clock_now(), MIDDAY + (key.stops ? 1 : 2) * SECOND + SECOND / 10);
        EXPECT_EQ(vpc::files_open(), 0u);
    }
}

TEST(ExtendedKeys, StatusAndReadSkipEnhancedKeysAndTranslateTheE0Prefix) {
    TestMachine pc;
    for (uint16_t code : {0x8500, 0x48E0, 0x8600, 0xE00D, 0x1AF0, 0xE02F, 0x8B00, 0x1E61}) {
        pc.press_key(code);
    }
    std::vector<uint16_t> got;
    while (key_pending() != 0) {
        const uint16_t seen = key_pending();
        const uint16_t taken = key_take();
        EXPECT_EQ(seen, taken);
        got.push_back(taken);
    }
    EXPECT_EQ(got, (std::vector<uint16_t>{0x4800, 0x1C0D, 0x352F, 0x1E61}));
    EXPECT_EQ(vpc::keys_waiting(), 0u);

    // Function 00h waits past them too.
    pc.press_key(0x8600);
    pc.press_key(0x011B);
    EXPECT_EQ(key_take(), 0x011B);
}
