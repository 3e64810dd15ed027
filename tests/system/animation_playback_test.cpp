// A whole animation made by the writer from known pictures and palettes, played on the
// virtual PC: after every frame, video memory, the DAC and what the display showed are the
// pictures and palettes it was made from, pass after pass.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "encode.h"
#include "fli_writer.h"
#include "vpc_heap.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "player.h"
#include "temp_file.h"
#include "until_recorder.h"
#include "vpc_vga.h"

using fli_writer::Bytes;

namespace {

using Picture = std::vector<uint8_t>;
using Palette = std::vector<uint8_t>;

struct Still {
    Picture picture;
    Palette palette;
};

Picture stripes(uint8_t base) {
    Picture p(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x)
            p[y * 320 + x] = static_cast<uint8_t>(base + (x / 8 + y / 5) % 32);
    }
    return p;
}

Picture noise(unsigned seed) {
    std::mt19937 random(seed);
    Picture p(64000);
    for (uint8_t& v : p) v = static_cast<uint8_t>(random());
    return p;
}

Palette random_palette(unsigned seed) {
    std::mt19937 random(seed);
    Palette p(768);
    for (uint8_t& v : p) v = static_cast<uint8_t>(random() % 64);
    return p;
}

// Moves a box across a picture: a change for LC.
Picture with_box(Picture p, int x0, int y0, uint8_t colour) {
    for (int y = y0; y < y0 + 30; ++y) {
        for (int x = x0; x < x0 + 40; ++x) p[y * 320 + x] = colour;
    }
    return p;
}

struct Made {
    Bytes file;
    std::vector<Still> stills;  // what each stored frame leaves, the ring frame last
};

// Frame 1: COLOR and BRUN. Then LC changes, a palette change with a COPY, a BLACK frame, an
// empty frame, an LC frame among chunks of types 14 and 17, and the ring frame back to 1.
Made make_animation() {
    Made made;
    const Palette pal1 = random_palette(1);
    const Palette pal2 = random_palette(2);
    const Picture p1 = stripes(16);
    const Picture p2 = with_box(p1, 10, 20, 200);
    const Picture p3 = noise(3);
    const Picture black(64000, 0);
    const Picture p6 = with_box(black, 200, 150, 7);

    fli_writer::Animation anim;
    anim.header.speed = 5;
    anim.add_frame()
        .chunk(CHUNK_COLOR, fli_writer::encode_color(pal1))
        .chunk(CHUNK_BRUN, fli_writer::encode_brun(p1));
    made.stills.push_back({p1, pal1});
    anim.add_frame().chunk(CHUNK_LC, fli_writer::encode_lc(p2, p1));
    made.stills.push_back({p2, pal1});
    anim.add_frame()
        .chunk(CHUNK_COLOR, fli_writer::encode_color(pal2, pal1))
        .chunk(CHUNK_COPY, fli_writer::encode_copy(p3));
    made.stills.push_back({p3, pal2});
    anim.add_frame().chunk(CHUNK_BLACK);
    made.stills.push_back({black, pal2});
    anim.add_frame();
    made.stills.push_back({black, pal2});
    anim.add_frame()
        .chunk(14, Bytes(100, 0x5A))
        .chunk(CHUNK_LC, fli_writer::encode_lc(p6, black))
        .chunk(17, Bytes(7, 0xA5));
    made.stills.push_back({p6, pal2});
    anim.add_ring()
        .chunk(CHUNK_COLOR, fli_writer::encode_color(pal1, pal2))
        .chunk(CHUNK_LC, fli_writer::encode_lc(p1, p6));
    made.stills.push_back({p1, pal1});
    made.file = anim.bytes();
    return made;
}

// The stored frame drawn last when the player asks with `shown`, for n frames a pass.
size_t drawn_at(int shown, int n) {
    return shown <= 1 ? 1 : 2 + (shown - 2) % n;
}

}  // namespace

TEST(AnimationPlayback, EveryFrameShowsWhatItWasMadeFromPassAfterPass) {
    testing_pc::TestMachine pc;
    const Made made = make_animation();
    const int n = static_cast<int>(made.stills.size()) - 1;
    testing_pc::TempFile file(made.file);

    const int last_shown = 3 * n + 1;  // three whole passes
    int checked = 0;
    int16_t seen = 0;
    testing_pc::UntilRecorder until([&](int16_t shown, int16_t) {
        if (shown != seen && shown >= 1) {
            seen = shown;
            const Still& still = made.stills[drawn_at(shown, n) - 1];
            EXPECT_EQ(std::memcmp(vpc_video_memory, still.picture.data(), 64000), 0)
                << "picture at shown " << shown;
            EXPECT_EQ(std::memcmp(vpc::dac_entries(), still.palette.data(), 768), 0)
                << "DAC at shown " << shown;
            EXPECT_EQ(std::memcmp(player_colour_map, still.palette.data(), 768), 0)
                << "colour map at shown " << shown;
            ++checked;
        }
        return shown != last_shown;
    });

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_OK);
    EXPECT_EQ(checked, last_shown);
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
}

TEST(AnimationPlayback, TheDisplayShowsEachPictureInTurn) {
    testing_pc::TestMachine pc;
    const Made made = make_animation();
    const int n = static_cast<int>(made.stills.size()) - 1;
    testing_pc::TempFile file(made.file);
    // Two passes and a bit, then a key.
    pc.press_key_at(testing_pc::MIDDAY + static_cast<uint64_t>(2 * n + 2) * 325 * 256, 0x3920);

    ASSERT_EQ(pc.run_main({file.path()}), 0);

    // Each change went to the display once, in order, after the blank screen of the mode set.
    std::vector<const Still*> expected;
    for (int k = 1; k <= 4 * n; ++k) {
        const Still* still = &made.stills[drawn_at(k, n) - 1];
        // The empty frame leaves the picture as the BLACK frame did: nothing new to show.
        if (!expected.empty() && expected.back()->picture == still->picture &&
            expected.back()->palette == still->palette) {
            continue;
        }
        expected.push_back(still);
    }
    const auto& repaints = pc.display().repaints;
    size_t first = 0;
    const Picture blank(64000, 0);
    while (first < repaints.size() && repaints[first].pixels == blank &&
           std::equal(repaints[first].dac.begin(), repaints[first].dac.end(),
                      vpc::dac_default_palette())) {
        ++first;
    }
    ASSERT_GE(repaints.size() - first, static_cast<size_t>(2 * n));
    for (size_t i = first; i < repaints.size(); ++i) {
        const Still& still = *expected[i - first];
        EXPECT_EQ(repaints[i].pixels, still.picture) << "repaint " << i;
        EXPECT_TRUE(
            std::equal(repaints[i].dac.begin(), repaints[i].dac.end(), still.palette.begin()))
            << "repaint " << i;
    }
}
