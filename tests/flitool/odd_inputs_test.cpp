// What people have: GIFs that every other reader decodes, JPEGs with harmless damage or in
// CMYK, pictures far larger than the screen, animated PNGs, FLC files cut short. Each is read
// for what it holds, with one warning line naming the file where something was lost.
#include <gtest/gtest.h>

#include <algorithm>

#include "encode/speed.h"
#include "flc_fixture.h"
#include "fli.h"
#include "fli_check.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "read/flc_reader.h"
#include "read/jpeg_reader.h"
#include "read/source_picture.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// 'r', 'g', 'b', 'w' (white or light grey) or '0' (black) at a pixel of the picture as shown.
char colour_at(const Picture& p, int x, int y) {
    const uint8_t* c = &p.palette[3 * p.pixels[y * 320 + x]];
    if (c[0] > 40 && c[1] < 20 && c[2] < 20) return 'r';
    if (c[1] > 40 && c[0] < 20 && c[2] < 20) return 'g';
    if (c[2] > 40 && c[0] < 20 && c[1] < 20) return 'b';
    if (c[0] > 50 && c[1] > 50 && c[2] > 50) return 'w';
    if (c[0] + c[1] + c[2] < 3) return '0';
    return '?';
}

// Index 1 red, 2 blue, 3 green, 255 white; the rest black.
std::vector<uint8_t> palette256() {
    std::vector<uint8_t> p(768, 0);
    p[3] = 255;
    p[8] = 255;
    p[10] = 255;
    std::fill(p.begin() + 765, p.end(), 255);
    return p;
}

RawGifFrame solid(int width, int height, uint8_t index, int min_code = 8) {
    return RawGifFrame{
        0, 0, width, height, std::vector<uint8_t>(size_t(width) * height, index), 10, min_code};
}

struct Made {
    ToolRun run;
    CheckedFli fli;
};

Made make(const testing_pc::TempDir& dir, const std::vector<std::string>& inputs) {
    std::vector<std::string> args = {"make", dir.path() + "/out.fli"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    Made m{run_flitool(args), {}};
    if (m.run.status == 0) m.fli = check_fli_file(dir.path() + "/out.fli");
    return m;
}

// The first stored frame of each picture of the pass.
std::vector<Picture> pictures_of(const CheckedFli& fli) {
    std::vector<Picture> out;
    size_t at = 0;
    for (int n : picture_frames(fli)) {
        out.push_back(fli.decoded[at]);
        at += static_cast<size_t>(n);
    }
    return out;
}

// `one` as many times over as fill `length`: a loop too short for a whole number of steps
// within 1% is stored as a few rounds of its pictures.
std::string rounds_of(const std::string& one, size_t length) {
    std::string all;
    while (all.size() < length) all += one;
    return all;
}

}  // namespace

TEST(OddInputs, GifsThatOtherReadersDecodeAreDecoded) {
    const std::vector<uint8_t> palette = palette256();
    std::vector<uint8_t> first = gif_by_hand(40, 30, palette, {solid(40, 30, 1)});
    first.pop_back();  // no trailer: a second GIF follows at once
    std::vector<uint8_t> appended = first;
    const std::vector<uint8_t> second = gif_by_hand(40, 30, palette, {solid(40, 30, 2)});
    appended.insert(appended.end(), second.begin(), second.end());
    std::vector<uint8_t> cut = gif_by_hand(40, 30, palette, {solid(40, 30, 1), solid(40, 30, 2)});
    cut.resize(cut.size() - 400);  // inside frame 2's pixels
    RawGifFrame half = solid(40, 30, 2);
    half.indices.resize(40 * 15);  // the codes stop after the upper half

    // Blue over the upper half, stored interlaced, then put back as it was; a green frame
    // whose transparent pixels let the red through.
    RawGifFrame upper = solid(40, 30, 2);
    upper.interlaced = true;
    upper.disposal = 3;
    std::fill(upper.indices.begin() + 40 * 15, upper.indices.end(), 1);
    RawGifFrame holey = solid(40, 30, 3);
    holey.transparent = 0;
    std::fill(holey.indices.begin(), holey.indices.begin() + 40 * 15, 0);
    const std::vector<uint8_t> layered =
        gif_by_hand(40, 30, palette, {solid(40, 30, 1), upper, holey});

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string pictures;  // the colour in the middle of each picture, in turn
        const char* warning;   // "" for none
    };
    const std::vector<Case> cases = {
        {"LZW code size 11", gif_by_hand(40, 30, palette, {solid(40, 30, 1, 11)}), "r", ""},
        {"LZW code size 2", gif_by_hand(40, 30, palette, {solid(40, 30, 2, 2)}), "b", ""},
        {"no trailer after whole frames", first, "r", ""},
        {"a second GIF appended", appended, "r", "a second GIF follows the first"},
        {"no colour table", gif_by_hand(40, 30, {}, {solid(40, 30, 255)}), "w", "grey"},
        {"cut inside frame 2", cut, "rb", "ends inside frame 2"},
        {"interlaced, put back, transparent", layered, "rbr|rrg", ""},
        {"codes that stop early", gif_by_hand(40, 30, palette, {solid(40, 30, 1), half}), "rb",
         "frame 2 stop early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pc::TempDir dir;
        write_bytes(dir.path() + "/in.gif", c.bytes);
        const Made m = make(dir, {dir.path() + "/in.gif"});
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        // The middle of each picture, and after a bar its lower part where the case says.
        const size_t bar = c.pictures.find('|');
        const std::string middle = c.pictures.substr(0, bar);
        std::string seen, low;
        for (const Picture& p : pictures_of(m.fli)) {
            seen += colour_at(p, 160, 60);
            low += colour_at(p, 160, 150);
        }
        EXPECT_EQ(seen, rounds_of(middle, seen.size())) << "a short loop, a few rounds a pass";
        if (bar != std::string::npos) {
            EXPECT_EQ(low, rounds_of(c.pictures.substr(bar + 1), low.size()));
            // Every row of the interlaced frame where it belongs: blue above, red below.
            const Picture p = pictures_of(m.fli)[1];
            for (int row = 0; row < 30; ++row) {
                if (row == 14 || row == 15) continue;  // where the halves blend
                EXPECT_EQ(colour_at(p, 160, row * 200 / 30 + 3), row < 15 ? 'b' : 'r') << row;
            }
        }
        if (*c.warning == 0) {
            EXPECT_EQ(m.run.err, "");
        } else {
            ASSERT_EQ(m.run.err_lines().size(), 1u) << m.run.err;
            EXPECT_NE(m.run.err.find("warning: " + dir.path() + "/in.gif: "), std::string::npos)
                << m.run.err;
            EXPECT_NE(m.run.err.find(c.warning), std::string::npos) << m.run.err;
        }
    }
}

TEST(OddInputs, AGifOfManyTinyFramesCostsItsRectanglesAndTooMuchWorkIsRefusedAtOnce) {
    testing_pc::TempDir dir;
    const std::vector<uint8_t> palette = palette256();
    // 4000x4000, 300 frames of one white pixel each, over black.
    std::vector<RawGifFrame> dots;
    for (int i = 0; i < 300; ++i) dots.push_back(RawGifFrame{13 * i, 13 * i, 1, 1, {255}, 10, 8});
    write_bytes(dir.path() + "/dots.gif", gif_by_hand(4000, 4000, palette, dots));
    const Made m = make(dir, {dir.path() + "/dots.gif"});
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    // Each dot is too small to show on the screen; the 300 frames of 0.1 s each are 30 s of
    // one picture: one frame held that long.
    EXPECT_EQ(m.fli.frames, 1);
    EXPECT_NEAR(m.fli.speed, 30000 / SPEED_STEP_MS, 0.5);

    // 40 frames of 8000x8000 declared (2,560 million pixels) with no pixels in them: refused
    // before any is decoded.
    std::vector<RawGifFrame> huge(40, RawGifFrame{0, 0, 8000, 8000, {}, 10, 8});
    write_bytes(dir.path() + "/huge.gif", gif_by_hand(8000, 8000, palette, huge));
    const Made refused = make(dir, {dir.path() + "/huge.gif"});
    EXPECT_EQ(refused.run.status, 1);
    EXPECT_NE(refused.run.err.find("huge.gif: the GIF's 40 frames hold 2560 million pixels, "
                                   "more than the 2000 million"),
              std::string::npos)
        << refused.run.err;
}

TEST(OddInputs, OneLongGifShowsItsFramesAsItIsReadOnATerminal) {
    testing_pc::TempDir dir;
    const std::vector<uint8_t> palette = palette256();
    write_bytes(
        dir.path() + "/in.gif",
        gif_by_hand(40, 30, palette, {solid(40, 30, 1), solid(40, 30, 2), solid(40, 30, 3)}));
    const ToolRun run =
        run_flitool_on_terminal({"make", dir.path() + "/out.fli", dir.path() + "/in.gif"});
    ASSERT_EQ(run.status, 0) << run.err;
    // At most ten lines a second: the first and the last at least.
    for (int frame : {1, 3})
        EXPECT_NE(run.err.find("\rreading " + dir.path() + "/in.gif, frame " +
                               std::to_string(frame) + "/3"),
                  std::string::npos)
            << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K") << "the line is cleared at the end";
}

TEST(OddInputs, JpegsWithDamageOrInCmykAreDecoded) {
    std::vector<uint8_t> red(3 * 64 * 48);
    for (size_t p = 0; p < red.size(); p += 3) red[p] = 255;
    const std::vector<uint8_t> good = jpeg_bytes(red, 64, 48);
    std::vector<uint8_t> extraneous = good;
    for (size_t at = 2; at + 1 < extraneous.size(); ++at)
        if (extraneous[at] == 0xFF && extraneous[at + 1] == 0xDB) {
            extraneous.insert(extraneous.begin() + static_cast<long>(at), {0, 0, 0, 0});
            break;
        }
    // Red above, noise below, so that most of the file is picture data.
    std::vector<uint8_t> noisy(3 * 256 * 192);
    uint32_t seed = 1;
    for (size_t p = 0; p < noisy.size(); p += 3) {
        noisy[p] = 255;
        seed = seed * 1103515245 + 12345;
        if (p >= noisy.size() / 2) noisy[p + 1] = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<uint8_t> cut = jpeg_bytes(noisy, 256, 192);
    cut.resize(cut.size() * 3 / 4);
    // Inks as Adobe stores them: cyan 0 (stored 255), magenta and yellow full (stored 0), no
    // black (stored 255) is red.
    std::vector<uint8_t> cmyk(4 * 64 * 48);
    for (size_t p = 0; p < cmyk.size(); p += 4) cmyk[p] = cmyk[p + 3] = 255;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;  // "" for none
    };
    const std::vector<Case> cases = {
        {"extraneous bytes before a marker", extraneous, "4 extraneous bytes before marker 0xdb"},
        {"cut short", cut, "ends before its picture does"},
        {"CMYK", cmyk_jpeg_bytes(cmyk, 64, 48), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pc::TempDir dir;
        write_bytes(dir.path() + "/in.jpg", c.bytes);
        const Made m = make(dir, {dir.path() + "/in.jpg"});
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_EQ(colour_at(m.fli.decoded[0], 160, 20), 'r');
        if (*c.warning == 0) {
            EXPECT_EQ(m.run.err, "");
        } else {
            ASSERT_EQ(m.run.err_lines().size(), 1u) << m.run.err;
            EXPECT_EQ(m.run.err.rfind("flitool: warning: " + dir.path() + "/in.jpg: ", 0), 0u)
                << m.run.err;
            EXPECT_NE(m.run.err.find(c.warning), std::string::npos) << m.run.err;
        }
    }
}

TEST(OddInputs, PicturesFarLargerThanTheScreenAreReadSmall) {
    // libjpeg-turbo's scale of 1/8 is the smallest that covers 320x200 for 2560x1920; without
    // a fit the picture comes whole.
    std::vector<uint8_t> grey(3 * 2560 * 1920, 128);
    const std::vector<uint8_t> jpeg = jpeg_bytes(grey, 2560, 1920);
    for (const bool fit : {true, false}) {
        ReadOptions options;
        if (fit) options.fit = FitMode::bars;
        int width = 0, height = 0;
        decode_jpeg(
            jpeg.data(), jpeg.size(),
            [&](SourcePicture&& p) {
                width = p.width;
                height = p.height;
            },
            nullptr, options);
        EXPECT_EQ(width, fit ? 320 : 2560);
        EXPECT_EQ(height, fit ? 240 : 1920);
    }

    // Shapes and sizes once refused: a JPEG past 16384 a side, a PNG past it.
    testing_pc::TempDir dir;
    std::vector<uint8_t> wide(3 * size_t(20000) * 3000, 0);
    for (size_t p = 0; p < wide.size(); p += 3) wide[p] = 255;
    write_jpeg(dir.path() + "/wide.jpg", wide, 20000, 3000);
    wide.assign(3 * size_t(16400) * 200, 0);
    for (size_t p = 2; p < wide.size(); p += 3) wide[p] = 255;
    write_any_rgb_png(dir.path() + "/wide.png", wide, 16400, 200);
    for (const char* name : {"wide.jpg", "wide.png"}) {
        SCOPED_TRACE(name);
        const Made m = make(dir, {dir.path() + "/" + name});
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        // A band across the middle of the screen, black bars above and below.
        EXPECT_EQ(colour_at(m.fli.decoded[0], 160, 100), name[5] == 'j' ? 'r' : 'b');
        EXPECT_EQ(colour_at(m.fli.decoded[0], 160, 10), '0');
    }
}

TEST(OddInputs, AnAnimatedPngGivesItsFramesWithTheirDelaysBlendAndDisposal) {
    testing_pc::TempDir dir;
    auto fill = [](int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        std::vector<uint8_t> rgba(4 * size_t(w) * h);
        for (size_t p = 0; p < rgba.size(); p += 4)
            rgba[p] = r, rgba[p + 1] = g, rgba[p + 2] = b, rgba[p + 3] = a;
        return rgba;
    };
    std::vector<ApngFrame> frames = {
        {0, 0, 64, 48, fill(64, 48, 255, 0, 0, 255), 100, 0, 0},    // red, 0.1 s
        {0, 0, 32, 48, fill(32, 48, 0, 0, 255, 255), 500, 0, 1},    // left half blue, then cleared
        {24, 16, 16, 16, fill(16, 16, 0, 255, 0, 255), 500, 1, 0},  // green over the middle
    };
    write_bytes(dir.path() + "/a.png", apng_bytes(64, 48, frames));
    const Made m = make(dir, {dir.path() + "/a.png"});
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    const std::vector<Picture> p = pictures_of(m.fli);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(std::string({colour_at(p[0], 40, 100), colour_at(p[0], 280, 100)}), "rr");
    EXPECT_EQ(std::string({colour_at(p[1], 40, 100), colour_at(p[1], 280, 100)}), "br");
    EXPECT_EQ(std::string(
                  {colour_at(p[2], 40, 100), colour_at(p[2], 160, 100), colour_at(p[2], 280, 100)}),
              "0gr");
    const std::vector<int> n = picture_frames(m.fli);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(n[i] * m.fli.speed * 13.946, frames[i].delay_ms, 1000.0 / 70) << i;

    // Frame 2 out of the picture: the frame before it is read, and the warning says so.
    std::vector<ApngFrame> beyond = frames;
    beyond[1].left = 40;
    write_bytes(dir.path() + "/b.png", apng_bytes(64, 48, beyond));
    const Made two = make(dir, {dir.path() + "/b.png"});
    ASSERT_EQ(two.run.status, 0) << two.run.err;
    EXPECT_EQ(pictures_of(two.fli).size(), 1u);
    EXPECT_NE(two.run.err.find("b.png: frame 2 lies outside the picture"), std::string::npos)
        << two.run.err;

    // No frame control a reader can use: the picture every PNG reader shows, and a warning.
    std::vector<uint8_t> uncontrolled = apng_bytes(64, 48, frames);
    for (size_t at = 0; at + 4 <= uncontrolled.size(); ++at)
        if (std::equal(uncontrolled.begin() + long(at), uncontrolled.begin() + long(at) + 4,
                       "fcTL"))
            uncontrolled[at] = 's';
    write_bytes(dir.path() + "/c.png", uncontrolled);
    const Made one = make(dir, {dir.path() + "/c.png"});
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    ASSERT_EQ(pictures_of(one.fli).size(), 1u);
    EXPECT_EQ(colour_at(pictures_of(one.fli)[0], 160, 100), 'r');
    EXPECT_NE(one.run.err.find("c.png: its animation cannot be read"), std::string::npos)
        << one.run.err;
    EXPECT_NE(one.run.err.find("only its first picture was read"), std::string::npos)
        << one.run.err;
}

TEST(OddInputs, FlcFilesCutShortConvertWhatTheyHoldWhole) {
    using namespace flc_fixture;
    const int w = 320, h = 200;
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[size_t(i)] = static_cast<uint8_t>(i / 3);
    flc_fixture::File file;
    file.width = w;
    file.height = h;
    for (int f = 0; f < 4; ++f) {
        const Bytes picture(size_t(w) * h, static_cast<uint8_t>(40 * f + 20));
        file.frames.push_back(
            {{CHUNK_COLOR_256, colour_256(palette, 0, 256)}, {CHUNK_BRUN, brun(picture, w, h)}});
    }
    // Padded to an even size, with the padding byte lost: the pass is the four frames stored,
    // the last one's size a byte larger than what is left of the file.
    Bytes padding = file.bytes();
    padding[6] = 4;
    size_t at = 128;
    for (int f = 0; f < 3; ++f) at += padding[at] | padding[at + 1] << 8 | padding[at + 2] << 16;
    ++padding[at];
    // Cut inside frame 3.
    Bytes cut = file.bytes();
    at = 128;
    for (int f = 0; f < 2; ++f) at += cut[at] | cut[at + 1] << 8 | cut[at + 2] << 16;
    Bytes cut_early = file.bytes();  // inside frame 2: one whole frame before it
    cut_early.resize(128 + size_t(cut_early[128] | cut_early[129] << 8 | cut_early[130] << 16) +
                     100);
    cut.resize(at + 100);

    struct Case {
        const char* name;
        Bytes bytes;
        size_t pictures;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"its last padding byte missing", padding, 4,
         "frame 4: its size runs 1 byte past the end of the file, but its chunks are whole"},
        {"cut inside frame 3", cut, 2,
         "frame 3: cut short, the file ends inside it; the 2 whole frames before it are "
         "converted"},
        {"cut inside frame 2", cut_early, 1,
         "frame 2: cut short, the file ends inside it; the 1 whole frame before it is converted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pc::TempDir dir;
        write_bytes(dir.path() + "/in.flc", c.bytes);
        const ToolRun run =
            run_flitool({"convert", dir.path() + "/in.flc", dir.path() + "/out.fli"});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(dir.path() + "/in.flc: " + c.warning), std::string::npos) << run.err;
        const CheckedFli fli = check_fli_file(dir.path() + "/out.fli");
        EXPECT_EQ(picture_frames(fli).size() % c.pictures, 0u) << "some rounds of the pictures";
        const ToolRun info = run_flitool({"info", dir.path() + "/in.flc"});
        if (c.pictures < 4) {
            EXPECT_NE(info.out.find(c.pictures == 1 ? "convert gives the 1 whole frame before it"
                                                    : "convert gives the 2 whole frames before it"),
                      std::string::npos)
                << info.out;
        } else {
            EXPECT_NE(info.out.find("its chunks are whole"), std::string::npos) << info.out;
        }
    }
}

TEST(OddInputs, RefusalsNameTheFileAndTheCommandToUse) {
    testing_pc::TempDir dir;
    const std::string d = dir.path();
    write_bytes(d + "/a.gif", gif_by_hand(40, 30, palette256(), {solid(40, 30, 1)}));
    Rgb red;
    red.fill(0, 0, 320, 200, 255, 0, 0);
    write_rgb_png(d + "/a.png", red);
    flc_fixture::File flc;
    flc.width = 320;
    flc.height = 200;
    flc.frames = {{{CHUNK_BLACK, {}}}, {{CHUNK_BLACK, {}}}};
    write_bytes(d + "/a.flc", flc.bytes());
    flc_fixture::Bytes deep = flc.bytes();
    deep[12] = 16;
    write_bytes(d + "/deep.flc", deep);
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"make", d + "/out.fli", "--fill", "--stretch", d + "/a.png"},
         "--fill and --stretch cannot both be given"},
        {{"make", d + "/out.fli", d + "/a.flc"},
         d +
             "/a.flc: not a picture: an FLC file, which karvelo does not play; make an FLI file "
             "of it with flitool convert " +
             d + "/a.flc OUT.fli"},
        {{"convert", d + "/a.gif", d + "/out.fli"},
         d + "/a.gif: a GIF picture, not an FLC or FLI file; make an FLI file of pictures with "
             "flitool make"},
        {{"frames", d + "/a.flc", d + "/out"},
         "it is an FLC file, which karvelo does not play; make an FLI file of it with "
         "flitool convert " +
             d + "/a.flc OUT.fli"},
        {{"frames", d + "/a.png", d + "/out"}, "it is a picture; make an FLI file of pictures"},
        {{"info", d + "/a.png"}, d + "/a.png: a PNG picture, not an FLI file; make an FLI file"},
        {{"info", d + "/deep.flc"},
         d + "/deep.flc: an FLC file that cannot be converted: an FLC "
             "file of 16 bits a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        const ToolRun run = run_flitool(c.args);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}
