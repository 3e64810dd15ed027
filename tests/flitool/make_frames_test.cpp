// flitool make then flitool frames gives back the pictures put in, and the file in between is
// sound, for sequences that need every kind of chunk and palette changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "fli.h"
#include "fli_check.h"
#include "png_fixtures.h"
#include "read/png_reader.h"
#include "read/source_picture.h"
#include "run_flitool.h"
#include "temp_file.h"
#include "write/png_writer.h"

namespace {

// Twenty horizontal bands of exact VGA colours.
Rgb bands(int shift) {
    Rgb p;
    for (int y = 0; y < 200; ++y) {
        // Each band is 10 rows high and takes colour k of the 20, so shift only changes which band
        // has which colour. With shift 1, rows 0 to 9 get k = 1 and rows 190 to 199 wrap round to
        // k = 0. The largest level is 63, at k = 0, so the arguments stay within 6 bits.
        const int k = (y / 10 + shift) % 20;
        p.fill(0, y, 320, y + 1, vga(3 * k), vga(63 - 3 * k), vga(k));
    }
    return p;
}

// The fixed seed gives the same picture on every run. colours must be from 1 to 256: up to there
// each c has a colour of its own, and a larger c would push the green level past 63. For example,
// c = 199 gives the levels 7, 48 and 56.
Rgb noise(int colours) {
    Rgb p;
    uint32_t state = 12345;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The low bits of such a generator repeat after a short period, so the colour is taken
            // from the upper 16.
            state = state * 1103515245u + 12345u;
            const int c = static_cast<int>((state >> 16) % colours);
            p.set(x, y, vga(c % 64), vga(c / 64 * 16), vga(63 - c % 64));
        }
    return p;
}

// Numbers count from 1, and the four digits make the order of the names the order of the frames up
// to 9999.
std::string frame_png(const std::string& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.png", number);
    return dir + name;
}

// The paths come back in the order of the frames and are handed to make in that order. The numbers
// in the names are not padded, so sorting them would put in10 before in2.
std::vector<std::string> write_frames(const std::string& dir, const std::vector<Rgb>& frames) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < frames.size(); ++i) {
        paths.push_back(dir + "/in" + std::to_string(i) + ".png");
        write_rgb_png(paths.back(), frames[i]);
    }
    return paths;
}

// Runs make and frames; checks the file and that every frame of the pass comes back exactly,
// and nothing more.
CheckedFli round_trip(const std::vector<std::string>& inputs, const std::vector<Rgb>& expected,
                      std::vector<std::string> options = {}) {
    testing_pc::TempDir dir;
    const std::string fli = dir.path() + "/anim.fli";
    std::vector<std::string> args = {"make", fli};
    // Options go between the output file and the pictures.
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun made = run_flitool(args);
    EXPECT_EQ(made.status, 0) << made.err;
    // Even a warning fails the test: these inputs should convert with nothing to report.
    EXPECT_EQ(made.err, "");
    const CheckedFli checked = check_fli_file(fli);

    const std::string out = dir.path() + "/frames";
    const ToolRun exported = run_flitool({"frames", fli, out});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The comparison is of RGB bytes, so make is free to choose its palette indices. Vector i
    // holds frame i + 1 of the export.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(read_rgb_png(frame_png(out, static_cast<int>(i + 1))).bytes ==
                    expected[i].bytes)
            << "frame " << i + 1;
    // The file stores one more frame than the pass, the ring frame that leads from the last
    // picture back to the first. Without --ring it must not be exported.
    EXPECT_FALSE(std::filesystem::exists(frame_png(out, static_cast<int>(expected.size() + 1))))
        << "the ring frame is not part of the pass";
    return checked;
}

}  // namespace

TEST(MakeFrames, EveryKindOfChunkAndPaletteChangesComeBackExactly) {
    testing_pc::TempDir dir;
    Rgb moved = bands(0);
    // This yellow is in none of the bands, so the small rectangle needs a new palette entry as
    // well as changed pixels. That is why frame 2 is expected to hold a colour chunk before its LC
    // chunk.
    moved.fill(50, 50, 70, 64, vga(63), vga(63), vga(0));
    Rgb one_colour;
    one_colour.fill(0, 0, 320, 200, vga(10), vga(20), vga(30));
    Rgb all_colours;  // 256 colours, the most a frame may have
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            all_colours.set(x, y, vga((x + y) % 64), vga((x + y) / 64 % 4 * 21), vga(5));
    // The order matters, because what a frame stores depends on the picture before it: moved is
    // there twice so that its second showing has nothing to store.
    const std::vector<Rgb> frames = {
        bands(0),    // BRUN
        moved,       // LC
        moved,       // nothing changed: an empty frame
        noise(200),  // COPY
        one_colour,  // BLACK, with colour 0 changed
        bands(1),    // the same bands, their colours moved: a palette change
        all_colours,
    };
    const CheckedFli file = round_trip(write_frames(dir.path(), frames), frames, {"--speed", "9"});
    EXPECT_EQ(file.frames, 7);
    EXPECT_EQ(file.speed, 9);
    EXPECT_EQ(file.types(),
              (std::set<uint16_t>{CHUNK_COLOR, CHUNK_LC, CHUNK_BLACK, CHUNK_BRUN, CHUNK_COPY}));
    // Seven pictures and the ring frame. The check is an ASSERT because the lines after it index
    // into chunks.
    ASSERT_EQ(file.chunks.size(), 8u);
    EXPECT_EQ(file.chunks[0], (std::vector<uint16_t>{CHUNK_COLOR, CHUNK_BRUN}));
    EXPECT_EQ(file.chunks[1], (std::vector<uint16_t>{CHUNK_COLOR, CHUNK_LC}));
    EXPECT_EQ(file.chunks[2], (std::vector<uint16_t>{})) << "an empty frame";
    EXPECT_EQ(file.chunks[3], (std::vector<uint16_t>{CHUNK_COLOR, CHUNK_COPY}));
    EXPECT_EQ(file.chunks[4], (std::vector<uint16_t>{CHUNK_COLOR, CHUNK_BLACK}));
}

TEST(MakeFrames, PalettedFramesThatCycleColoursCostOnlyColourChunks) {
    testing_pc::TempDir dir;
    std::vector<uint8_t> indices(64000);
    // Sixteen vertical stripes, each 20 pixels wide: pixel 45 of a row gets index 2. Every frame
    // uses these same indices.
    for (int p = 0; p < 64000; ++p) indices[p] = static_cast<uint8_t>((p % 320) / 20);
    std::vector<std::string> inputs;
    std::vector<Rgb> expected;
    for (int f = 0; f < 4; ++f) {
        std::vector<uint8_t> palette;
        for (int i = 0; i < 16; ++i) {
            // Entry i takes colour (i + f) % 16, so the palette turns by one entry a frame: entry
            // 15 shows colour 15 in frame 1 and colour 0 in frame 2.
            const int k = (i + f) % 16;
            palette.insert(palette.end(), {vga(4 * k), vga(63 - 4 * k), vga(2 * k)});
        }
        inputs.push_back(dir.path() + "/p" + std::to_string(f) + ".png");
        write_paletted_png(inputs.back(), indices, palette);
        Rgb rgb;
        for (int p = 0; p < 64000; ++p)
            rgb.set(p % 320, p / 320, palette[3 * indices[p]], palette[3 * indices[p] + 1],
                    palette[3 * indices[p] + 2]);
        expected.push_back(rgb);
    }
    const CheckedFli file = round_trip(inputs, expected);
    ASSERT_EQ(file.chunks.size(), 5u);
    // The loop takes in the ring frame, chunks[4]. It goes from the fourth palette back to the
    // first, so it too needs colours only.
    for (size_t f = 1; f < 5; ++f)
        EXPECT_EQ(file.chunks[f], (std::vector<uint16_t>{CHUNK_COLOR})) << "frame " << f + 1;
    EXPECT_EQ(file.speed, 5) << "the default speed";
}

// With a single picture the ring frame leads from that picture to itself, so there is nothing to
// store, yet the frame must still be there.
TEST(MakeFrames, OneFrameMakesAnEmptyRingFrame) {
    testing_pc::TempDir dir;
    const std::vector<Rgb> frames = {bands(3)};
    const CheckedFli file = round_trip(write_frames(dir.path(), frames), frames);
    ASSERT_EQ(file.chunks.size(), 2u);
    EXPECT_TRUE(file.chunks[1].empty());
}

TEST(MakeFrames, RgbFramesKeepTheirIndicesWhenOnlyColoursMove) {
    // The same bands with their colours moved one band down each frame: the palette changes
    // under pixels that stay put.
    testing_pc::TempDir dir;
    // RGB pictures bring no indices, so make has to choose them. The top band shows colours 0, 1
    // and 2 in turn. If an index stayed with its colour, every pixel would change. It has to stay
    // with the band for the frames to need a colour chunk alone.
    const std::vector<Rgb> frames = {bands(0), bands(1), bands(2)};
    const CheckedFli file = round_trip(write_frames(dir.path(), frames), frames);
    ASSERT_EQ(file.chunks.size(), 4u);
    for (size_t f = 1; f < 4; ++f)
        EXPECT_EQ(file.chunks[f], (std::vector<uint16_t>{CHUNK_COLOR})) << "frame " << f + 1;
}

TEST(MakeFrames, FramesThenMakeGivesTheSameAnimationBack) {
    testing_pc::TempDir dir;
    const std::string out = dir.path() + "/frames";
    ASSERT_EQ(run_flitool({"frames", DEMO_FLI, out}).status, 0);
    std::vector<std::string> inputs;
    for (const auto& e : std::filesystem::directory_iterator(out)) inputs.push_back(e.path());
    // A directory is listed in no particular order, and make takes the pictures in the order of
    // its arguments.
    std::sort(inputs.begin(), inputs.end());
    const std::string again = dir.path() + "/again.fli";
    std::vector<std::string> args = {"make", again};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun made = run_flitool(args);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");

    const CheckedFli original = check_fli_file(DEMO_FLI);
    const CheckedFli remade = check_fli_file(again);
    EXPECT_EQ(remade.frames, original.frames);
    EXPECT_EQ(remade.speed, original.speed) << "the speed travels with the frames";
    // Without this, the check above would also pass if the speed were lost and make fell back on
    // its default.
    EXPECT_NE(original.speed, 5) << "a speed other than make's own default";
    ASSERT_EQ(remade.decoded.size(), original.decoded.size());
    // The same pictures through the same indices, so that the frames cost what they did.
    for (size_t i = 0; i < original.decoded.size(); ++i) {
        EXPECT_TRUE(shown(remade.decoded[i]) == shown(original.decoded[i])) << "frame " << i + 1;
        // Stricter than the line before: two pictures can look the same through different indices
        // and palettes.
        EXPECT_TRUE(remade.decoded[i].pixels == original.decoded[i].pixels) << "frame " << i + 1;
    }
    EXPECT_LE(read_bytes(again).size(), read_bytes(DEMO_FLI).size());
}

TEST(MakeFrames, TheSpeedInAnExportedFrameIsReadWithCare) {
    // The text chunk of a frame as frames writes it, its keyword and text replaced.
    auto frame_with = [](const std::string& keyword, const std::string& text) {
        std::vector<uint8_t> indices(64000, 1), palette(768, 0);
        std::vector<uint8_t> png = encode_paletted_png(indices.data(), palette.data(), 4);
        // Walks the PNG chunk by chunk, starting after the 8-byte signature. A chunk is a 4-byte
        // length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes more than its
        // length says.
        for (size_t at = 8; at + 12 <= png.size();) {
            const size_t length =
                size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
            if (std::memcmp(&png[at + 4], "tEXt", 4) == 0) {
                std::vector<uint8_t> chunk = {'t', 'E', 'X', 't'};
                chunk.insert(chunk.end(), keyword.begin(), keyword.end());
                // A zero byte ends the keyword in a tEXt chunk.
                chunk.push_back(0);
                chunk.insert(chunk.end(), text.begin(), text.end());
                // The CRC-32 that PNG uses, bit by bit, over the type and the data but not the
                // length. It has to match the new text, or a reader could reject the chunk for its
                // checksum and not for what it says.
                uint32_t crc = 0xFFFFFFFFu;
                for (uint8_t byte : chunk) {
                    crc ^= byte;
                    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320u : 0);
                }
                crc = ~crc;
                // The length counts the data without the 4 bytes of the type: "FLI speed", the
                // zero byte and "4" make 11.
                const size_t n = chunk.size() - 4;
                std::vector<uint8_t> bytes = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                                              uint8_t(n)};
                bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                bytes.insert(bytes.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16),
                                           uint8_t(crc >> 8), uint8_t(crc)});
                // The old chunk goes out whole, by its old length, and the new one goes in at the
                // same place, so the other chunks keep their order.
                png.erase(png.begin() + static_cast<long>(at),
                          png.begin() + static_cast<long>(at + 12 + length));
                png.insert(png.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
                return png;
            }
            at += 12 + length;
        }
        ADD_FAILURE() << "no text chunk";
        return png;
    };
    // The cases fix the rules: the keyword must match exactly, a negative number counts as 0, and
    // 32767 is the largest accepted. A plus sign, a trailing space, an empty text or seven digits
    // mean no speed, even where the value would be 4.
    const struct {
        const char* keyword;
        const char* text;
        int speed;  // -1: none
    } cases[] = {
        {"FLI speed", "4", 4},   {"FLI speed", "0", 0},      {"FLI speed", "32767", 32767},
        {"FLI speed", "-3", 0},  {"FLI speed", "32768", -1}, {"FLI speed", "4 ", -1},
        {"FLI speed", "+4", -1}, {"FLI speed", "", -1},      {"FLI speed", "0000004", -1},
        {"FLI speeds", "4", -1}, {"Comment", "4", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + ": '" + c.text + "'");
        const std::vector<uint8_t> png = frame_with(c.keyword, c.text);
        SourcePicture picture;
        decode_png(
            png.data(), png.size(), [&](SourcePicture&& p) { picture = std::move(p); }, nullptr);
        EXPECT_EQ(picture.fli_speed, c.speed);
        EXPECT_EQ(picture.indices[0], 1) << "the picture read all the same";
    }
}

TEST(MakeFrames, FramesAddsTheRingFrameOnlyWhenAskedAndNeverMixesTwoAnimations) {
    testing_pc::TempDir dir;
    const std::vector<Rgb> frames = {bands(0), bands(5)};
    const std::string fli = dir.path() + "/anim.fli";
    std::vector<std::string> args = {"make", fli};
    for (const std::string& p : write_frames(dir.path(), frames)) args.push_back(p);
    ASSERT_EQ(run_flitool(args).status, 0);

    const std::string out = dir.path() + "/out";
    ASSERT_EQ(run_flitool({"frames", "--ring", fli, out}).status, 0);
    EXPECT_TRUE(read_rgb_png(frame_png(out, 3)).bytes == frames[0].bytes) << "ring = frame 1";

    // A longer export left behind: refused, then replaced whole with --force.
    write_rgb_png(frame_png(out, 7), bands(9));
    const ToolRun refused = run_flitool({"frames", fli, out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    // The refusal must leave the folder as it was.
    EXPECT_TRUE(std::filesystem::exists(frame_png(out, 7)));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // flitool runs again.
    std::ofstream(out + "/notes.txt") << "mine";
    ASSERT_EQ(run_flitool({"frames", "--force", fli, out}).status, 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // Frame 3 from the --ring export and the planted frame 7 are both gone, while a file that is
    // not an exported frame stays.
    EXPECT_EQ(names, (std::vector<std::string>{"frame_0001.png", "frame_0002.png", "notes.txt"}));
}
