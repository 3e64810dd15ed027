// FLC files read frame by frame exactly, whatever chunks they use, and flitool convert making
// FLI files of them: 320x200 pixel for pixel, other sizes as make fits the same pictures.
#include <gtest/gtest.h>

#include <fstream>

#include "flc_fixture.h"
#include "fli.h"
#include "fli_check.h"
#include "png_fixtures.h"
#include "read/flc_reader.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

using flc_fixture::Bytes;

// Reads made-up FLC files with FlcReader and converts them with flitool, checking both against
// pictures known beforehand. sequence() builds a file together with what each frame must show:
// pictures[i] and palettes[i] describe the state after frame i + 1, not what its chunks hold. The
// file has one frame more than these lists, the ring frame. Most frames change only part of the
// picture or palette, so the reader must carry both from frame to frame.
struct Sequence {
    int width, height;
    std::vector<Bytes> pictures;  // of the pass
    std::vector<Bytes> palettes;  // 8-bit values, one for each picture
    flc_fixture::File file;
};

// Values stay between 0 and 39, which leaves 41, 42 and 43 free to mark the changed areas. A
// larger shift moves the pattern left: at the top left corner shift 0 gives 0 and shift 9 gives 9
// / 7 = 1.
Bytes picture(int width, int height, int shift) {
    Bytes p(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[size_t(y) * width + x] = static_cast<uint8_t>(((x + shift) / 7 + y / 5) % 40);
    return p;
}

// Six frames that together use every FLC chunk type: the first whole (BRUN, with 8-bit
// colours and a thumbnail), then word and byte deltas, a 6-bit palette change with a COPY,
// BLACK, and BRUN again; the ring frame leads back to frame 1.
Sequence sequence(int width, int height) {
    Sequence s{width, height, {}, {}, {}};
    Bytes palette(768);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette[3 * i + c] = static_cast<uint8_t>((i * (c + 3) * 5) % 256);
    Bytes a = picture(width, height, 0);
    Bytes b = a;  // a block moved and the last column changed
    for (int y = 10; y < 30; ++y)
        for (int x = 8; x < 40; ++x) b[size_t(y) * width + x] = 41;
    // Only every third line changes here, so a delta has unchanged lines to pass over. With the
    // odd width of 161 the last pixel has no partner to make up a word, an edge case for the word
    // delta.
    for (int y = 0; y < height; y += 3) b[size_t(y) * width + width - 1] = 42;
    Bytes c = b;
    for (int y = height - 20; y < height; ++y)
        for (int x = width - 33; x < width - 3; ++x) c[size_t(y) * width + x] = 43;
    Bytes d = picture(width, height, 9);
    Bytes later = palette;  // entries 0-49 change mid-file, to 6-bit values widened
    // 150 values are 50 entries of three colours. Entry 1 has red 15, which becomes (255 - 15) >>
    // 2 = 60 before it is widened.
    for (int i = 0; i < 150; ++i) later[i] = vga((255 - later[i]) >> 2);
    // Black means index 0 in every pixel, not the colour: by the time this frame is shown the
    // palette change has made entry 0 bright.
    Bytes black(a.size(), 0);
    Bytes e = picture(width, height, 3);

    using namespace flc_fixture;
    // Each delta is made from the new picture and the one just before it, so frames cannot be
    // reordered or dropped without making the following deltas again.
    std::vector<std::vector<Chunk>>& f = s.file.frames;
    f.push_back({{CHUNK_COLOR_256, colour_256(palette, 0, 256)},
                 {CHUNK_THUMBNAIL, Bytes(40, 7)},
                 {CHUNK_BRUN, brun(a, width, height)}});
    f.push_back({{CHUNK_DELTA_WORDS, word_delta(b, a, width, height)}});
    f.push_back({{CHUNK_LC, byte_delta(c, b, width, height)}});
    f.push_back({{CHUNK_COLOR, colour_64(later, 0, 50)}, {CHUNK_COPY, d}});
    f.push_back({{CHUNK_BLACK, {}}});
    f.push_back({{CHUNK_BRUN, brun(e, width, height)}});
    // The ring frame has to bring back the first palette as well as the first picture, because the
    // change in frame 4 is still in force.
    f.push_back(
        {{CHUNK_COLOR_256, colour_256(palette, 0, 256)}, {CHUNK_BRUN, brun(a, width, height)}});
    s.file.width = width;
    s.file.height = height;
    s.file.prefix = true;
    s.file.gap = 10;
    s.pictures = {a, b, c, d, black, e};
    // Frames 5 and 6 have no colour chunk and keep the palette of frame 4.
    s.palettes = {palette, palette, palette, later, later, later};
    return s;
}

void write(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before flitool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(Flc, EveryChunkTypeDecodesExactlyFrameByFrame) {
    // An odd width, the size of the FLI screen, and a picture larger than that screen.
    for (auto [width, height] : {std::pair{161, 120}, std::pair{320, 200}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Sequence s = sequence(width, height);
        FlcReader reader(s.file.bytes());
        EXPECT_EQ(reader.header().frames, 6);
        EXPECT_EQ(reader.header().ms_per_frame, 100);
        for (size_t i = 0; i < s.pictures.size(); ++i) {
            ASSERT_TRUE(reader.next()) << "frame " << i + 1;
            EXPECT_TRUE(reader.pixels() == s.pictures[i]) << "frame " << i + 1;
            EXPECT_TRUE(Bytes(reader.palette().begin(), reader.palette().end()) == s.palettes[i])
                << "frame " << i + 1;
        }
        EXPECT_FALSE(reader.next()) << "the ring frame is not part of the pass";
        // The message is evaluated only when the check fails, so warnings()[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(reader.warnings().empty()) << reader.warnings()[0];
    }
}

TEST(Flc, DamagedFilesGiveAnErrorOrAWarningNeverAWrongRead) {
    const Bytes good = sequence(161, 120).file.bytes();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;  // an error from next() or a warning; "" for neither
    };
    // Gives a copy of the good file with the bytes from `at` on overwritten; its size stays the
    // same.
    auto with = [&](size_t at, std::initializer_list<uint8_t> values) {
        Bytes b = good;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // The FLC header keeps the offset of frame 1 at byte 80 and that of frame 2 at byte 84, low
    // byte first. Two bytes are enough for frame 1, which lies near the start. Within a frame the
    // magic is at 4 and the first chunk at 16, with its size first and its type 4 bytes further
    // on.
    const uint32_t frame1 = good[80] | good[81] << 8;
    const Case cases[] = {
        {"cut inside frame 1", Bytes(good.begin(), good.begin() + frame1 + 40), "cut short"},
        {"frame 1 not a frame", with(frame1 + 4, {0x34, 0x12}), "magic 1234h"},
        {"a chunk past its frame", with(frame1 + 16, {0xFF, 0xFF, 0, 0}), "runs past its frame"},
        {"an unknown chunk type", with(frame1 + 16 + 4, {99, 0}), "type 99"},
        {"the frame-2 offset past the end", with(84, {0xFF, 0xFF, 0xFF, 0x7F}), "magic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said;
        try {
            FlcReader reader{Bytes(c.bytes)};
            // Reads to the end, since a fault may lie in a later frame or come as a warning
            // without stopping the reader.
            while (reader.next()) {
            }
            for (const std::string& w : reader.warnings()) said += w + "\n";
        } catch (const std::exception& e) {
            said = e.what();
        }
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    // These fail in the constructor, before any frame is read: a header shorter than its 128
    // bytes, a depth of 16 bits, and a width of 2000h = 8192.
    for (const Bytes& header : {Bytes(100, 0), with(12, {16}), with(8, {0, 0x20})}) {
        EXPECT_THROW(FlcReader{Bytes(header)}, std::exception);
    }
}

TEST(Convert, A320x200FlcKeepsEveryPixelAndItsSpeed) {
    testing_pc::TempDir dir;
    const Sequence s = sequence(320, 200);
    write(dir.path() + "/in.flc", s.file.bytes());
    const std::string out = dir.path() + "/out.fli";
    const ToolRun run = run_flitool({"convert", dir.path() + "/in.flc", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const CheckedFli fli = check_fli_file(out);
    // 100 ms a frame: speed 7 (97.6 ms) would make the loop 2.4% short, so speed 1 and
    // empty frames, each picture within a step of 100 ms and the loop of 600 ms within one.
    EXPECT_EQ(fli.speed, 1);
    const std::vector<int> frames = picture_frames(fli);
    // In steps of 13.95 ms the pictures should end at 7.17, 14.34, 21.51, 28.67, 35.84 and 43.01.
    // The nearest whole steps are 7, 14, 22, 29, 36 and 43, which is why the third picture alone
    // gets 8.
    EXPECT_EQ(frames, (std::vector<int>{7, 7, 8, 7, 7, 7}));
    EXPECT_EQ(fli.frames, 43);
    ASSERT_EQ(fli.decoded.size(), 44u);
    // Index of the frame where picture i begins, passing over the empty frames that prolong the
    // one before: 0, 7, 14, 22, 29, 36, and 43 for the ring frame.
    size_t at = 0;
    for (size_t i = 0; i <= s.pictures.size(); ++i) {
        const size_t k = i % s.pictures.size();  // the ring frame shows frame 1
        Picture want;
        want.pixels = s.pictures[k];
        // The sequence keeps 8-bit colours and an FLI palette 6-bit ones, so the two low bits go.
        for (int v = 0; v < 768; ++v) want.palette[v] = static_cast<uint8_t>(s.palettes[k][v] >> 2);
        EXPECT_TRUE(shown(fli.decoded[at]) == shown(want)) << "picture " << i + 1;
        at += i < frames.size() ? static_cast<size_t>(frames[i]) : 0;
    }
}

TEST(Convert, OtherSizesAreFittedAsMakeFitsTheSamePictures) {
    testing_pc::TempDir dir;
    const Sequence s = sequence(201, 120);
    write(dir.path() + "/in.flc", s.file.bytes());
    // The same fixed speed is given to both commands, so frames can be compared one to one without
    // empty frames from the timing.
    std::vector<std::string> make = {"make", dir.path() + "/made.fli", "--speed", "7"};
    for (size_t i = 0; i < s.pictures.size(); ++i) {
        make.push_back(dir.path() + "/p" + std::to_string(i) + ".png");
        write_paletted_png(make.back(), s.pictures[i], s.palettes[i], 201, 120);
    }
    ASSERT_EQ(run_flitool(make).status, 0);
    const ToolRun run =
        run_flitool({"convert", dir.path() + "/in.flc", dir.path() + "/out.fli", "--speed", "7"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedFli converted = check_fli_file(dir.path() + "/out.fli");
    const CheckedFli made = check_fli_file(dir.path() + "/made.fli");
    EXPECT_EQ(converted.speed, 7);
    ASSERT_EQ(converted.decoded.size(), made.decoded.size());
    for (size_t i = 0; i < made.decoded.size(); ++i)
        EXPECT_TRUE(shown(converted.decoded[i]) == shown(made.decoded[i])) << "frame " << i + 1;
    // 201x120 is wider than 4:3: bars of 20 lines above and below, the picture between.
    const Picture& first = converted.decoded[0];
    // Sum of the pixel's three colour parts, which is 0 only for black.
    auto at = [&](int x, int y) {
        const uint8_t* c = &first.palette[3 * first.pixels[y * 320 + x]];
        return c[0] + c[1] + c[2];
    };
    EXPECT_EQ(at(160, 19), 0);
    EXPECT_EQ(at(160, 180), 0);
    // A picture pixel may itself be black, so the three samples are added and one with colour is
    // enough.
    EXPECT_GT(at(3, 20) + at(100, 100) + at(200, 179), 0);
}

TEST(Convert, InfoNamesAnFlcAndPointsToConvert) {
    testing_pc::TempDir dir;
    write(dir.path() + "/in.flc", sequence(161, 120).file.bytes());
    const ToolRun run = run_flitool({"info", dir.path() + "/in.flc"});
    // The file is described on standard output, yet the status is 1 and a single error line names
    // the command to use.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("FLC animation"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("161x120"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DELTA    1,"), std::string::npos) << run.out;
    ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("flitool convert"), std::string::npos) << run.err;
}
