// The virtual PC's DAC through its ports, its mode 13h palette, and what reaches the screen.
#include <gtest/gtest.h>

#include <vector>

#include "decoder_blocks.h"
#include "hardware.h"
#include "machine.h"
#include "platform.h"
#include "vpc_clock.h"
#include "vpc_vga.h"

namespace {

using Rgb = std::vector<uint8_t>;

// Three bytes an entry, red first. The result is a copy, so a value taken earlier can be compared
// after the DAC has changed.
Rgb entry(int i) {
    const uint8_t* d = vpc::dac_entries() + 3 * i;
    return {d[0], d[1], d[2]};
}

// Interrupt 10h takes the function in AH and the mode in AL; a mode that fits a byte leaves AH at
// 0, which is "set mode".
void set_mode(uint8_t mode) {
    IntRegs r{};
    r.ax = mode;
    call_interrupt(0x10, &r, &r);
}

// Nine values from index FEh fill FEh, FFh and 00h, and the index then reads 01h.
TEST(VirtualDac, WriteIndexMovesOnAfterBlueAndWraps) {
    testing_pc::TestMachine machine;
    port_out(0x3C8, 0xFE);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) port_out(0x3C9, v);
    EXPECT_EQ(entry(0xFE), (Rgb{1, 2, 3}));
    EXPECT_EQ(entry(0xFF), (Rgb{4, 5, 6}));
    EXPECT_EQ(entry(0x00), (Rgb{7, 8, 9}));
    EXPECT_EQ(port_in(0x3C8), 0x01);
}

TEST(VirtualDac, ValuesKeepSixBitsAndAnEntryChangesOnlyWithItsBlue) {
    testing_pc::TestMachine machine;
    const Rgb before = entry(5);
    port_out(0x3C8, 5);
    // FFh, 40h and 7Fh keep their low six bits: 3Fh, 00h and 3Fh. The first two are held back
    // until the third arrives.
    port_out(0x3C9, 0xFF);
    port_out(0x3C9, 0x40);
    EXPECT_EQ(entry(5), before);
    port_out(0x3C9, 0x7F);
    EXPECT_EQ(entry(5), (Rgb{0x3F, 0x00, 0x3F}));
    // A new write index starts again at red.
    port_out(0x3C8, 6);
    // This lone red must be dropped by the next index write; if it were kept, the 10 below would
    // land as green.
    port_out(0x3C9, 1);
    port_out(0x3C8, 7);
    for (uint8_t v : {10, 11, 12}) port_out(0x3C9, v);
    EXPECT_EQ(entry(7), (Rgb{10, 11, 12}));
}

TEST(VirtualDac, ReadsBackThrough3C7h) {
    testing_pc::TestMachine machine;
    // Starting at FFh makes both the write and the read-back wrap to entry 0 after three values.
    port_out(0x3C8, 0xFF);
    for (uint8_t v : {21, 22, 23, 31, 32, 33}) port_out(0x3C9, v);
    port_out(0x3C7, 0xFF);
    EXPECT_EQ(port_in(0x3C7), 0x03);  // read mode
    std::vector<uint8_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(port_in(0x3C9));
    EXPECT_EQ(got, (std::vector<uint8_t>{21, 22, 23, 31, 32, 33}));
    port_out(0x3C8, 0);
    EXPECT_EQ(port_in(0x3C7), 0x00);
}

TEST(VirtualDac, ModeSetLoadsTheBiosPalette) {
    testing_pc::TestMachine machine;
    port_out(0x3C8, 1);
    // Overwrites entries 1 to 255 with 17, a value found in none of the spots below, so a match
    // can only come from the mode set.
    for (int i = 0; i < 3 * 255; ++i) port_out(0x3C9, 0x11);
    set_mode(0x13);
    // The colour wheel starts at 32 and is repeated darker every 72 entries: pure blue is 63 at
    // 32, 28 at 104 and 16 at 176.
    const struct {
        int index;
        Rgb rgb;
    } spots[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},   {7, {42, 42, 42}},
        {8, {21, 21, 21}},   {14, {63, 63, 21}},  {15, {63, 63, 63}}, {16, {0, 0, 0}},
        {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},   {36, {63, 0, 63}},
        {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}},
        {55, {0, 16, 63}},   {56, {31, 31, 63}},  {80, {45, 45, 63}}, {104, {0, 0, 28}},
        {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},  {200, {8, 8, 16}},
        {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const auto& s : spots) EXPECT_EQ(entry(s.index), s.rgb) << "colour " << s.index;
}

TEST(VirtualDac, TheScreenShowsWhatTheDecodersWrote) {
    testing_pc::TestMachine machine;
    set_mode(0x13);
    // One packet: skip 7 entries, then set 2, so entry 7 becomes red and entry 8 green.
    const decoder_tests::Bytes colours = {0x01, 0x00, 0x07, 0x02, 0x3F,
                                          0x00, 0x00, 0x00, 0x3F, 0x00};
    decoder_tests::Block payload(colours);
    decode_color_to_dac(payload.far(), static_cast<uint16_t>(colours.size()));
    const decoder_tests::Bytes brun = [] {
        decoder_tests::Bytes b = {0x02, 0x03, 0x07, 0xFE, 0x08, 0x07};
        b.resize(b.size() + 199, 0);
        return b;
    }();
    decoder_tests::Block lines(brun);
    decode_brun(lines.far(), static_cast<uint16_t>(brun.size()), far_video_memory(), 200);

    // A 35th of a second spans about two refreshes.
    vpc::clock_advance(vpc::CLOCK_HZ / 35);
    wait_vertical_retrace();
    // Must be an ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(machine.display().repaints.empty());
    const testing_pc::Repaint& shown = machine.display().repaints.back();
    EXPECT_EQ(std::vector<uint8_t>(shown.pixels.begin(), shown.pixels.begin() + 6),
              (std::vector<uint8_t>{7, 7, 7, 8, 7, 0}));
    // Entries 7 and 8 start at byte 3 * 7 = 21. Entry 1, at byte 3, was skipped by the packet and
    // keeps its BIOS blue.
    EXPECT_EQ(Rgb(shown.dac.begin() + 21, shown.dac.begin() + 27), (Rgb{63, 0, 0, 0, 63, 0}));
    EXPECT_EQ(Rgb(shown.dac.begin() + 3, shown.dac.begin() + 6), (Rgb{0, 0, 42}));
}

// A program that sets mode 13h and fails before it looks for a retrace shows nothing, however
// long it takes: the screen stays as it was. From its first look on, pictures go out.
TEST(VirtualDac, NothingIsShownUntilTheProgramLooksForARetrace) {
    testing_pc::TestMachine machine;
    set_mode(0x13);
    for (int i = 0; i < 10; ++i) {
        vpc::clock_advance(vpc::CLOCK_HZ / 35);
        port_in(0x40);  // any other access lets the machine do its work
    }
    EXPECT_TRUE(machine.display().repaints.empty());
    wait_vertical_retrace();
    // Time has to pass between the two looks so that a later refresh can bring a picture.
    vpc::clock_advance(vpc::CLOCK_HZ / 35);
    wait_vertical_retrace();
    EXPECT_FALSE(machine.display().repaints.empty());
}

}  // namespace
