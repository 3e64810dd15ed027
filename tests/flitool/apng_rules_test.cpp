// Animated PNG by the format's rules: animation control that breaks them gives the default
// picture with a warning naming the fault, and an animation beyond flitool's limits is refused
// before any of it is decoded, as a GIF is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fli_check.h"
#include "picture_fixtures.h"
#include "read/apng_reader.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// Builds small animated PNGs, edits them chunk by chunk and checks what flitool and decode_apng
// make of them. A file travels as a list of Chunk values: chunks_of splits the bytes and drops
// each CRC, a test changes types, data or order, and png_of writes lengths and CRCs anew. An edit
// therefore reaches the reader as a fault of the animation and never as a damaged chunk. The last
// test skips the chunk list and compares two ways of fitting the same decoded frames.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void set_be32(uint8_t* p, uint32_t v) {
    // The highest byte goes first, with shifts of 24, 16, 8 and 0: 9000 is 2328h and is stored as
    // 00 00 23 28.
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<Chunk> out;
    // The walk starts after the 8-byte signature. A chunk takes 12 bytes besides its data (length,
    // type and CRC), so an IHDR with 13 bytes of data moves `at` on by 25. The lengths are taken
    // at their word, so the input must be a well-formed file such as apng_bytes gives.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(&png[at]);
        out.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                       std::vector<uint8_t>(png.begin() + long(at) + 8,
                                            png.begin() + long(at) + 8 + length)});
        at += 12 + length;
    }
    return out;
}

// The chunks as a file, each with its CRC right.
std::vector<uint8_t> png_of(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) {
        uint8_t word[4];
        set_be32(word, uint32_t(c.data.size()));
        out.insert(out.end(), word, word + 4);
        // Taken after the length is written, because a PNG chunk's CRC covers its type and data
        // but not its length.
        const size_t at = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        set_be32(word, uint32_t(crc32(0, &out[at], uInt(out.size() - at))));
        out.insert(out.end(), word, word + 4);
    }
    return out;
}

std::vector<uint8_t> fill(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(4 * size_t(w) * size_t(h));
    for (size_t p = 0; p < rgba.size(); p += 4)
        rgba[p] = r, rgba[p + 1] = g, rgba[p + 2] = b, rgba[p + 3] = 255;
    return rgba;
}

// Red, then green, then blue, a whole canvas each.
std::vector<Chunk> three_frames() {
    return chunks_of(apng_bytes(64, 48,
                                {{0, 0, 64, 48, fill(64, 48, 255, 0, 0), 100, 0, 0},
                                 {0, 0, 64, 48, fill(64, 48, 0, 255, 0), 100, 0, 0},
                                 {0, 0, 64, 48, fill(64, 48, 0, 0, 255), 100, 0, 0}}));
}

// `nth` counts from 0 and goes down only on a chunk of the right type, since && stops before the
// decrement on the others. With no match the result is c.size(), and the tests use the result as
// an index at once, so the chunk they ask for must exist.
size_t index_of(const std::vector<Chunk>& c, const std::string& type, int nth = 0) {
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].type == type && nth-- == 0) return i;
    return c.size();
}

}  // namespace

TEST(ApngRules, BrokenAnimationControlGivesTheDefaultPictureAndNamesTheFault) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Chunk>&)> spoil;
        const char* fault;
    };
    // Every case spoils the control chunks alone and leaves the compressed pixels whole. fcTL and
    // fdAT chunks share one run of sequence numbers, here 0 to 4, with the two fdAT chunks holding
    // 2 and 4. Swapping those gives 0, 1, 4, 3, 2; erasing the second fcTL leaves a gap at 1;
    // doubling an fdAT gives 2 twice. The acTL cases leave the sequence numbers right.
    const std::vector<Case> cases = {
        {"out of order",
         [](std::vector<Chunk>& c) {  // the two fdAT chunks' numbers swapped
             const size_t a = index_of(c, "fdAT", 0), b = index_of(c, "fdAT", 1);
             std::swap_ranges(c[a].data.begin(), c[a].data.begin() + 4, c[b].data.begin());
         },
         "chunks are out of order"},
        {"missing",
         [](std::vector<Chunk>& c) { c.erase(c.begin() + long(index_of(c, "fcTL", 1))); },
         "a chunk is missing"},
        {"repeated",
         [](std::vector<Chunk>& c) {
             const size_t a = index_of(c, "fdAT", 0);
             c.insert(c.begin() + long(a), c[a]);
         },
         "a chunk is repeated"},
        {"frame count",
         [](std::vector<Chunk>& c) { set_be32(c[index_of(c, "acTL")].data.data(), 4); },
         "(acTL) says 4 frames, the file holds 3"},
        {"second acTL",
         [](std::vector<Chunk>& c) {
             const size_t a = index_of(c, "acTL");
             c.insert(c.begin() + long(a) + 1, c[a]);
         },
         "a second animation control chunk (acTL)"},
    };
    testing_pc::TempDir dir;
    for (const Case& k : cases) {
        // A fresh list for each case, so that one fault never carries over into the next.
        std::vector<Chunk> chunks = three_frames();
        k.spoil(chunks);
        const std::string in = dir.path() + "/in.png", out = dir.path() + "/out.fli";
        write_bytes(in, png_of(chunks));
        const ToolRun run = run_flitool({"make", out, in});
        // Falling back to the default picture counts as success, with the fault told only on the
        // error output.
        ASSERT_EQ(run.status, 0) << k.name << ": " << run.err;
        const CheckedFli fli = check_fli_file(out);
        ASSERT_EQ(fli.decoded.size(), 2u) << k.name;  // one picture and its ring frame
        const Picture& p = fli.decoded[0];
        // The red part of the pixel at the centre, x 160 and y 100. Palette values here have 6
        // bits, so 63 is full red; the green or the blue frame would give 0.
        EXPECT_EQ(p.palette[3 * p.pixels[100 * 320 + 160]], 63) << k.name;  // red: the default
        EXPECT_NE(run.err.find("in.png: its animation cannot be read"), std::string::npos)
            << k.name << ": " << run.err;
        EXPECT_NE(run.err.find(k.fault), std::string::npos) << k.name << ": " << run.err;
    }
}

TEST(ApngRules, AnAnimationBeyondTheLimitsIsRefusedAtOnce) {
    testing_pc::TempDir dir;
    const std::string in = dir.path() + "/big.png";
    // A canvas of 9000x9000 pixels, more than flitool holds.
    std::vector<Chunk> big = three_frames();
    for (Chunk& c : big)
        if (c.type == "IHDR" || c.type == "fcTL") {
            // Width and height open the data of IHDR, but in fcTL they follow the 4-byte sequence
            // number. Both chunk types are changed so that the frames still cover the canvas; the
            // compressed data stays that of 64x48 pixels, so only the declared sizes are large.
            uint8_t* size = c.data.data() + (c.type == "IHDR" ? 0 : 4);
            set_be32(size, 9000);
            set_be32(size + 4, 9000);
        }
    write_bytes(in, png_of(big));
    ToolRun run = run_flitool({"make", dir.path() + "/out.fli", in});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("big.png: an animated PNG screen of 9000x9000 pixels, more than the 67 "
                           "million that flitool holds at once; scale it down first"),
              std::string::npos)
        << run.err;

    // Frames of 8000x8000 pixels, forty of them: 2,560 million pixels in all.
    std::vector<Chunk> many = three_frames();
    // IHDR and acTL, the two chunks that come before the first frame; the frame count is the first
    // field of acTL.
    std::vector<Chunk> spread = {many[0], many[1]};
    set_be32(spread[1].data.data(), 40);
    // Numbers must run on without a gap, or the file would be an example of broken control and
    // give its default picture instead of a refusal. Frame 0 uses one number, as IDAT carries
    // none, and each later frame two: frame 1 has 1 and 2, frame 39 has 77 and 78.
    uint32_t sequence = 0;
    for (int f = 0; f < 40; ++f) {
        Chunk control = many[index_of(many, "fcTL")];
        set_be32(control.data.data(), sequence++);
        spread.push_back(control);
        if (f == 0) {
            spread.push_back(many[index_of(many, "IDAT")]);
        } else {
            Chunk data = many[index_of(many, "fdAT")];
            set_be32(data.data.data(), sequence++);
            spread.push_back(data);
        }
    }
    spread.push_back(many.back());
    for (Chunk& c : spread)
        if (c.type == "IHDR" || c.type == "fcTL") {
            // One canvas of 8000x8000 is 64 million pixels, below the 67 million of the first
            // limit, so only the total over the 40 frames can cause the refusal.
            uint8_t* size = c.data.data() + (c.type == "IHDR" ? 0 : 4);
            set_be32(size, 8000);
            set_be32(size + 4, 8000);
        }
    write_bytes(in, png_of(spread));
    run = run_flitool({"make", dir.path() + "/out.fli", in});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("big.png: the animated PNG's 40 frames hold 2560 million pixels, more "
                           "than the 2000 million that flitool decodes of one animation; shorten "
                           "it or scale it down first"),
              std::string::npos)
        << run.err;
}

TEST(ApngRules, ALargeFrameFittedAsItIsDrawnIsTheFrameFittedWhole) {
    // Frames of 2100x2000 pixels, large enough to be fitted on a thread of their own while
    // their rows are drawn: each the picture the canvas shows, fitted afterwards.
    const int w = 2100, h = 2000;
    // Both start as zeros, so the second picture keeps red and green at 0 and gets only blue and
    // alpha in the loop.
    std::vector<uint8_t> first(4 * size_t(w) * h), second = first;
    for (size_t p = 0; p < first.size() / 4; ++p) {
        // The pattern repeats every 251 pixels, which does not divide the width of 2100, so
        // neighbouring rows differ and a row drawn or fitted out of place would change the result.
        const uint8_t v = static_cast<uint8_t>(p * 7 % 251);
        first[4 * p] = v, first[4 * p + 1] = uint8_t(255 - v), first[4 * p + 3] = 255;
        // Every third pixel is partly transparent, with alpha 90.
        second[4 * p + 2] = v, second[4 * p + 3] = static_cast<uint8_t>(p % 3 ? 255 : 90);
    }
    const std::vector<uint8_t> png =
        apng_bytes(w, h, {{0, 0, w, h, first, 100, 0, 0}, {0, 0, w, h, second, 100, 1, 0}});
    for (const FitStyle style : {FitStyle{}, FitStyle{FitFilter::cubic, {0, 0, 0}}}) {
        // `fitted` collects pictures that decode_apng has already fitted through its options;
        // `whole` collects those that fit_to_screen makes from the finished picture in the
        // callback. Mode and style must be the same on both sides for the bytes to agree.
        std::vector<std::vector<uint8_t>> fitted, whole;
        ReadOptions fit;
        fit.fit = FitMode::bars;
        fit.style = style;
        ASSERT_TRUE(decode_apng(
            png.data(), png.size(), [&](SourcePicture&& p) { fitted.push_back(p.rgb); }, nullptr,
            fit));
        ASSERT_TRUE(decode_apng(
            png.data(), png.size(),
            [&](SourcePicture&& p) { whole.push_back(fit_to_screen(p, FitMode::bars, style)); },
            nullptr, {}));
        ASSERT_EQ(fitted.size(), 2u);
        EXPECT_TRUE(fitted == whole);
    }
}
