// The writer's chunk encoders against the player's decoders: random pictures and palettes
// come back as they went in, and the payloads are as small as they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>
#include <stdexcept>

#include "decoder_blocks.h"
#include "encode.h"

using namespace decoder_tests;

namespace {

// Pictures with the structure animations have: runs of all lengths among noise.
Bytes random_picture(std::mt19937& rng) {
    // Fills the picture stretch by stretch in one pass over all 64000 bytes, taking no notice of
    // line ends, so a stretch can cross from one line into the next.
    Bytes p(SCREEN_BYTES);
    for (size_t i = 0; i < p.size();) {
        // One stretch in four may be up to 400 pixels long, more than a line or any packet holds;
        // the others are 1 to 6. The minimum cuts the last one so that it ends exactly at the
        // picture's end.
        const size_t n = std::min<size_t>(p.size() - i, 1 + rng() % (rng() % 4 == 0 ? 400 : 6));
        const uint8_t v = static_cast<uint8_t>(rng());
        // About one pixel in three is replaced by noise, which breaks long stretches into short
        // runs and literals.
        for (size_t k = 0; k < n; ++k) p[i + k] = rng() % 3 ? v : static_cast<uint8_t>(rng());
        i += n;
    }
    return p;
}

Bytes random_palette(std::mt19937& rng) {
    Bytes p(768);
    // Components stay at 63 or below, since encode_color throws on 64.
    for (auto& v : p) v = static_cast<uint8_t>(rng() % 64);
    return p;
}

// Changes as frames make them: rectangles, scattered pixels, whole lines, sometimes none.
Bytes changed(Bytes p, std::mt19937& rng) {
    // Five kinds: 0 changes nothing, 1 scatters pixels, 2 redraws a line in four colours, 3 fills
    // a rectangle with one colour and 4 fills it with noise.
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 0) return p;
    if (kind == 1) {
        for (int n = 0; n < 500; ++n) p[rng() % p.size()] = static_cast<uint8_t>(rng());
    } else if (kind == 2) {
        const int y = static_cast<int>(rng() % 200);
        for (int x = 0; x < 320; ++x) p[y * 320 + x] = static_cast<uint8_t>(rng() % 4);
    } else {
        const int x0 = static_cast<int>(rng() % 320), y0 = static_cast<int>(rng() % 200);
        // Width and height are drawn from what is left to the right of and below the corner, so
        // the rectangle is at least one pixel and never leaves the picture.
        const int w = 1 + static_cast<int>(rng() % (320 - x0)),
                  h = 1 + static_cast<int>(rng() % (200 - y0));
        const uint8_t v = static_cast<uint8_t>(rng());
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                p[y * 320 + x] = kind == 3 ? v : static_cast<uint8_t>(rng());
    }
    return p;
}

// Decodes a payload over `before` and returns the buffer that this chunk type writes. A `before`
// of 768 bytes is taken as a palette and also fills the map; with any other size the map starts at
// zero.
Bytes decoded(uint16_t type, const Bytes& payload, const Bytes& before) {
    Block picture(before), map(before.size() == 768 ? before : Bytes(768, 0));
    decode_payload(type, payload, picture, map);
    return type == CHUNK_COLOR ? map.bytes() : picture.bytes();
}

// BRUN and COPY are decoded over an unrelated picture, so a pixel their payload failed to cover
// would show. LC carries only differences, so it must be encoded against the same junk it is
// decoded over.
TEST(EncodeRoundTrip, WholePictures) {
    std::mt19937 rng(1);
    for (int n = 0; n < 5; ++n) {
        const Bytes picture = random_picture(rng);
        const Bytes junk = random_picture(rng);
        EXPECT_EQ(decoded(CHUNK_BRUN, fli_writer::encode_brun(picture), junk), picture);
        EXPECT_EQ(decoded(CHUNK_COPY, fli_writer::encode_copy(picture), junk), picture);
        EXPECT_EQ(decoded(CHUNK_LC, fli_writer::encode_lc(picture, junk), junk), picture);
    }
    // Uniform noise: no runs at all, and lines of literals only.
    Bytes noise(SCREEN_BYTES);
    for (auto& v : noise) v = static_cast<uint8_t>(rng());
    EXPECT_EQ(decoded(CHUNK_BRUN, fli_writer::encode_brun(noise), Bytes(SCREEN_BYTES, 0)), noise);
    EXPECT_EQ(decoded(CHUNK_LC, fli_writer::encode_lc(noise, Bytes(SCREEN_BYTES, 0)),
                      Bytes(SCREEN_BYTES, 0)),
              noise);
}

// One screen lives through all 60 frames, as in playback, so each LC payload is applied to what
// the earlier ones left behind.
TEST(EncodeRoundTrip, ASequenceOfLcChanges) {
    std::mt19937 rng(2);
    Bytes shown = random_picture(rng);
    Block screen(shown), map(Bytes(768, 0));
    for (int frame = 0; frame < 60; ++frame) {
        const Bytes next = changed(shown, rng);
        decode_payload(CHUNK_LC, fli_writer::encode_lc(next, shown), screen, map);
        // Stops at the first wrong frame: later payloads are differences from `shown`, so they
        // would fail on a wrong screen as well.
        ASSERT_EQ(screen.bytes(), next) << "frame " << frame;
        shown = next;
    }
}

TEST(EncodeRoundTrip, Palettes) {
    std::mt19937 rng(3);
    Bytes previous = random_palette(rng);
    for (int n = 0; n < 30; ++n) {
        Bytes palette = previous;
        // From 0 to 299 byte changes, some of which may hit the same place or write the same
        // value, so unchanged palettes and scattered single entries both occur.
        const int changes = static_cast<int>(rng() % 300);
        for (int k = 0; k < changes; ++k) palette[rng() % 768] = static_cast<uint8_t>(rng() % 64);
        EXPECT_EQ(decoded(CHUNK_COLOR, fli_writer::encode_color(palette, previous), previous),
                  palette);
        // Without a previous palette the payload must carry every colour, so it has to come out
        // right even over a map of zeros.
        EXPECT_EQ(decoded(CHUNK_COLOR, fli_writer::encode_color(palette), Bytes(768, 0)), palette);
        previous = palette;
    }
}

TEST(EncodeSize, PayloadsAreCompact) {
    const Bytes black(SCREEN_BYTES, 0);
    Bytes one_pixel = black;
    one_pixel[150 * 320 + 7] = 9;
    Bytes bar = black;  // a solid 200-pixel bar across line 3
    std::fill_n(bar.begin() + 3 * 320 + 60, 200, 5);
    Bytes palette(768, 0);
    Bytes one_colour = palette;
    // Only the first component of colour 77 differs, yet a packet carries whole colours, so three
    // bytes are expected for it.
    one_colour[3 * 77] = 63;

    // LC takes 4 bytes for the first line and the line count, then 1 for each line's packet count.
    // The bar needs two runs, as 128 + 72 pixels, because one run holds at most 128; each costs
    // skip, size and value, giving 11 bytes in all. COLOR takes 2 bytes for the packet count, then
    // 2 for each packet's skip and count.
    const struct {
        const char* what;
        Bytes payload;
        size_t size;
    } table[] = {
        // 127 + 127 + 66: three runs of two bytes, after each line's packet count.
        {"BRUN of one colour", fli_writer::encode_brun(black), 200 * 7},
        {"LC without change", fli_writer::encode_lc(black, black), 5},
        {"LC of one pixel", fli_writer::encode_lc(one_pixel, black), 4 + 1 + 3},
        {"LC of a bar", fli_writer::encode_lc(bar, black), 4 + 1 + 3 + 3},
        {"COLOR without change", fli_writer::encode_color(palette, palette), 2},
        {"COLOR of one entry", fli_writer::encode_color(one_colour, palette), 2 + 2 + 3},
        {"COLOR of all", fli_writer::encode_color(palette), 2 + 2 + 768},
        {"COPY", fli_writer::encode_copy(black), 64000},
    };
    for (const auto& row : table) EXPECT_EQ(row.payload.size(), row.size) << row.what;
    EXPECT_EQ(fli_writer::encode_lc(one_pixel, black), (Bytes{150, 0, 1, 0, 1, 7, 1, 9}));
    // An empty previous palette means the same as none given.
    EXPECT_EQ(fli_writer::encode_color(palette), fli_writer::encode_color(palette, {}));
}

TEST(EncodeSize, LongSkipsAndAlternatingChangesFitTheirBytes) {
    // Only the last pixel of a line: a skip of 319 needs an empty packet first.
    const Bytes black(SCREEN_BYTES, 0);
    Bytes last = black;
    last[319] = 4;
    // The skip is a single byte, so 319 is split: 255 with a size of 0, then 64 with the one
    // literal.
    EXPECT_EQ(fli_writer::encode_lc(last, black), (Bytes{0, 0, 1, 0, 2, 255, 0, 64, 1, 4}));
    EXPECT_EQ(decoded(CHUNK_LC, fli_writer::encode_lc(last, black), black), last);
    // Every other pixel of every line changed: one literal per line beats 160 packets.
    Bytes comb = black;
    for (size_t i = 0; i < comb.size(); i += 2) comb[i] = 1;
    const Bytes lc = fli_writer::encode_lc(comb, black);
    EXPECT_EQ(decoded(CHUNK_LC, lc, black), comb);
    // Three literal packets over pixels 0 to 318, unchanged ones included, cost 1 + 3 * 2 + 319 =
    // 326 bytes a line. With a packet for each changed pixel it would be 1 + 160 * 3 = 481, well
    // above the limit.
    EXPECT_LT(lc.size(), 200u * 330);
}

// The fewest bytes each line can take, found the plain way: every packet from every place.
size_t fewest_brun_bytes(const Bytes& p) {
    size_t total = 0;
    for (int y = 0; y < 200; ++y) {
        const uint8_t* line = &p[y * 320];
        // best[x] is the fewest bytes that encode the line from x to its end. It is filled from
        // the right, so each packet's remainder is already solved; best[320] is 0 because nothing
        // is left there.
        std::vector<int> best(321, 0);
        for (int x = 319; x >= 0; --x) {
            best[x] = 1 << 30;
            for (int n = 1; n <= 128 && x + n <= 320; ++n)
                best[x] = std::min(best[x], best[x + n] + 1 + n);
            for (int n = 1; n <= 127 && x + n <= 320 && line[x + n - 1] == line[x]; ++n)
                best[x] = std::min(best[x], best[x + n] + 2);
        }
        total += 1 + static_cast<size_t>(best[0]);  // and the line's packet count
    }
    return total;
}

// The same search for LC, counting only the lines from the first to the last that changed. An
// unchanged line between them still costs its packet count of one byte.
size_t fewest_lc_bytes(const Bytes& p, const Bytes& before) {
    int first = 0, last = 199;
    auto same = [&](int y) { return std::equal(&p[y * 320], &p[y * 320 + 320], &before[y * 320]); };
    while (first < 200 && same(first)) ++first;
    // Identical pictures still take a header and one empty line. Returning here also keeps the
    // next loop safe to end: it relies on some line being different.
    if (first == 200) return 5;
    while (same(last)) --last;
    size_t total = 4;
    for (int y = first; y <= last; ++y) {
        const uint8_t* line = &p[y * 320];
        const uint8_t* old = &before[y * 320];
        std::vector<int> best(321, 0);
        for (int x = 319; x >= 0; --x) {
            int q = x;
            while (q < 320 && line[q] == old[q]) ++q;
            // Nothing changes from x onward, so best[x] stays 0: the end of a line needs no
            // packet.
            if (q == 320) continue;
            const int skip = q - x;
            // Each empty packet is two bytes and skips 255 pixels. A skip of 255 needs none, while
            // 256 to 319 need one, as (319 - 1) / 255 = 1.
            const int empty = skip > 255 ? 2 * ((skip - 1) / 255) : 0;
            best[x] = 1 << 30;
            // The limits are the reverse of BRUN's, 127 literals and 128 equal pixels, because the
            // sign of the size byte means the opposite. A literal may also run across unchanged
            // pixels, which can be cheaper than starting another packet.
            for (int n = 1; n <= 127 && q + n <= 320; ++n)
                best[x] = std::min(best[x], empty + best[q + n] + 2 + n);
            for (int n = 1; n <= 128 && q + n <= 320 && line[q + n - 1] == line[q]; ++n)
                best[x] = std::min(best[x], empty + best[q + n] + 3);
        }
        total += 1 + static_cast<size_t>(best[0]);
    }
    return total;
}

TEST(EncodeSize, EachLineTakesTheFewestBytesItCanAndComesBack) {
    // Random pictures and changes, and lines of runs and of noise around the longest packets.
    std::vector<std::pair<Bytes, Bytes>> cases;
    std::mt19937 rng(99);
    for (int i = 0; i < 30; ++i) {
        Bytes before = random_picture(rng);
        cases.emplace_back(before, changed(before, rng));
    }
    Bytes lengths(SCREEN_BYTES, 0), noise(SCREEN_BYTES, 0);
    for (int y = 0; y < 200; ++y) {
        // The lengths lie on both sides of 127 and 128, the longest packets, so an encoder that is
        // off by one at either limit gives a wrong size or picture.
        const int n = 120 + y % 20;  // 120 to 139 pixels, then another colour
        for (int x = 0; x < 320; ++x) {
            lengths[y * 320 + x] = static_cast<uint8_t>(x / n + 1);
            noise[y * 320 + x] = x < n ? static_cast<uint8_t>(rng()) : 7;
        }
    }
    Bytes pairs(SCREEN_BYTES, 0);  // changes two pixels alike: a run, not a literal
    for (size_t i = 0; i < pairs.size(); i += 10) pairs[i] = pairs[i + 1] = 5;
    // Each pair is the picture before, then the picture after.
    cases.emplace_back(Bytes(SCREEN_BYTES, 0), pairs);
    cases.emplace_back(Bytes(SCREEN_BYTES, 0), lengths);
    cases.emplace_back(lengths, noise);
    cases.emplace_back(noise, Bytes(SCREEN_BYTES, 3));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [before, after] = cases[i];
        const Bytes brun = fli_writer::encode_brun(after);
        const Bytes lc = fli_writer::encode_lc(after, before);
        // Checks the size and the decoded picture together: a short payload that decodes wrongly
        // fails, and so does a correct one that wastes a byte.
        EXPECT_EQ(brun.size(), fewest_brun_bytes(after)) << i;
        EXPECT_EQ(lc.size(), fewest_lc_bytes(after, before)) << i;
        EXPECT_EQ(decoded(CHUNK_BRUN, brun, before), after) << i;
        EXPECT_EQ(decoded(CHUNK_LC, lc, before), after) << i;
    }
}

TEST(EncodeInput, WrongSizesAndValuesThrow) {
    const Bytes picture(SCREEN_BYTES, 0);
    EXPECT_THROW(fli_writer::encode_brun(Bytes(100)), std::invalid_argument);
    EXPECT_THROW(fli_writer::encode_lc(picture, Bytes(63999)), std::invalid_argument);
    EXPECT_THROW(fli_writer::encode_color(Bytes(767)), std::invalid_argument);
    // The size is right here; it is the value 64, one above the largest six-bit component, that
    // must be refused.
    EXPECT_THROW(fli_writer::encode_color(Bytes(768, 64)), std::invalid_argument);
}

}  // namespace
