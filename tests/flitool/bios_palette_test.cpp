// A file without a COLOR chunk plays in the palette the VGA BIOS loads with mode 13h: frames,
// thumbnail and info show it as karvelo does.
#include <gtest/gtest.h>

#include "encode.h"
#include "fli.h"
#include "fli_writer.h"
#include "machine.h"
#include "picture.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "run_flitool.h"
#include "temp_file.h"
#include "vpc_clock.h"

// Writes an FLI whose only picture chunk is BRUN, then compares the PNG that flitool extracts with
// what the virtual PC displays for the same file. The display's pixels are turned to RGB through
// the DAC values recorded with the repaint, so no palette table is needed here.
TEST(BiosPalette, FramesOfAFileWithoutColourAreWhatKarveloShows) {
    testing_pc::TempDir dir;
    fli_writer::Bytes pixels(SCREEN_BYTES);
    // A grid of 16 by 16 cells shows all 256 palette entries: x / 20 and y / 13 both run from 0 to
    // 15, and the last pixel gives 15 + 240 = 255.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            pixels[size_t(y * SCREEN_WIDTH + x)] = static_cast<uint8_t>(x / 20 + 16 * (y / 13));
    fli_writer::Animation anim;
    anim.header.speed = 5;
    anim.add_frame().chunk(CHUNK_BRUN, fli_writer::encode_brun(pixels));
    anim.add_ring();
    const std::string fli = dir.path() + "/plain.fli";
    write_bytes(fli, anim.bytes());

    const ToolRun frames = run_flitool({"frames", fli, dir.path() + "/out"});
    ASSERT_EQ(frames.status, 0) << frames.err;
    const Rgb written = read_rgb_png(dir.path() + "/out/frame_0001.png");

    testing_pc::TestMachine pc;
    // The key is set up before run_main, which plays the file under the virtual clock.
    pc.press_key_at(testing_pc::MIDDAY + vpc::CLOCK_HZ / 2, 0x3920);
    ASSERT_EQ(pc.run_main({fli}), 0) << pc.output();
    const testing_pc::Repaint* shown = nullptr;
    // Repaints are matched by palette indices alone, and the last match stays.
    for (const testing_pc::Repaint& r : pc.display().repaints)
        if (r.pixels == pixels) shown = &r;
    ASSERT_NE(shown, nullptr) << "the picture never reached the display";
    std::vector<uint8_t> screen(3 * SCREEN_BYTES);
    for (size_t p = 0; p < SCREEN_BYTES; ++p)
        for (int c = 0; c < 3; ++c) screen[3 * p + c] = from_vga(shown->dac[3 * pixels[p] + c]);
    EXPECT_EQ(written.bytes, screen) << "frame 1 pixel for pixel as the virtual PC's screen";
    // Two black pictures would also be equal, so this makes sure that real colours were compared.
    EXPECT_NE(screen, std::vector<uint8_t>(screen.size(), 0)) << "not black";
}
