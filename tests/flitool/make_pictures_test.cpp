// flitool make from real material: pictures of any size fitted to the 4:3 screen, colours
// reduced with small error and palettes shared, and each input format read as it should be.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/fit.h"
#include "fli.h"
#include "fli_check.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// Makes an FLI of the files (options first) and reads it back with the player's reader.
CheckedFli make(const testing_pc::TempDir& dir, std::vector<std::string> args,
                std::string* err = nullptr) {
    args.insert(args.begin(), {"make", dir.path() + "/out.fli"});
    const ToolRun run = run_flitool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    if (err) *err = run.err;
    return check_fli_file(dir.path() + "/out.fli");
}

// Left half red, right half blue: a picture whose placement on the screen is easy to see.
std::vector<uint8_t> halves(int width, int height) {
    std::vector<uint8_t> rgb(3 * size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
            p[0] = x < width / 2 ? vga(63) : 0;
            p[2] = x < width / 2 ? 0 : vga(63);
        }
    return rgb;
}

// A smooth picture of many colours, moved by `shift`: what a photo or a video frame is like.
std::vector<uint8_t> smooth(int width, int height, double shift) {
    std::vector<uint8_t> rgb(3 * size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
            const double u = (x + shift) / width;
            const double v = double(y) / height;
            p[0] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(6 * u + 2 * v));
            p[1] = static_cast<uint8_t>(255 * v);
            p[2] = static_cast<uint8_t>(127.5 + 127.5 * std::cos(4 * v - 3 * u));
        }
    return rgb;
}

// 'r', 'b' or '0' (black) for a pixel of the picture as shown.
char colour_at(const Picture& p, int x, int y) {
    const uint8_t* c = &p.palette[3 * p.pixels[y * 320 + x]];
    if (c[0] > 40 && c[2] < 20) return 'r';
    if (c[2] > 40 && c[0] < 20) return 'b';
    if (c[0] + c[1] + c[2] == 0) return '0';
    return '?';
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

}  // namespace

TEST(MakePictures, EachShapeIsFittedToTheScreenAsItWillBeSeen) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::string> options;
        // Along the middle row and the middle column: x, y of the picture's first and last
        // pixels (the rest is black bars).
        int x0, x1, y0, y1;
    };
    const Case cases[] = {
        {"4:3 fills the screen", 640, 480, {}, 0, 319, 0, 199},
        {"16:9 has bars above and below", 640, 360, {}, 0, 319, 25, 174},
        {"a square has bars beside", 300, 300, {}, 40, 279, 0, 199},
        {"16:9 cropped with --fill", 640, 360, {"--fill"}, 0, 319, 0, 199},
        {"a square stretched", 300, 300, {"--stretch"}, 0, 319, 0, 199},
        {"a small picture enlarged", 80, 60, {}, 0, 319, 0, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_pc::TempDir dir;
        write_any_rgb_png(dir.path() + "/in.png", halves(c.width, c.height), c.width, c.height);
        std::vector<std::string> args = c.options;
        args.push_back(dir.path() + "/in.png");
        const CheckedFli fli = make(dir, args);
        ASSERT_FALSE(fli.decoded.empty());
        const Picture& p = fli.decoded[0];
        EXPECT_EQ(colour_at(p, 240, c.y0), 'b');
        EXPECT_EQ(colour_at(p, 240, c.y1), 'b');
        if (c.y0 > 0) {
            EXPECT_EQ(colour_at(p, 240, c.y0 - 1), '0');
        }
        if (c.y1 < 199) {
            EXPECT_EQ(colour_at(p, 240, c.y1 + 1), '0');
        }
        EXPECT_EQ(colour_at(p, c.x0, 100), 'r');
        EXPECT_EQ(colour_at(p, c.x1, 100), 'b');
        if (c.x0 > 0) {
            EXPECT_EQ(colour_at(p, c.x0 - 1, 100), '0');
        }
        if (c.x1 < 319) {
            EXPECT_EQ(colour_at(p, c.x1 + 1, 100), '0');
        }
        // Smooth, not blocky: the halves meet in a blend in the middle.
        EXPECT_EQ(colour_at(p, 160 - (c.x1 - c.x0) / 8, 100), 'r');
    }
}

TEST(MakePictures, TruecolourFramesKeepTheirPictureWithinTheQuantisersErrorAndShareAPalette) {
    testing_pc::TempDir dir;
    std::vector<std::string> inputs;
    std::vector<std::vector<uint8_t>> fitted;
    for (int f = 0; f < 8; ++f) {
        inputs.push_back(dir.path() + "/f" + std::to_string(f) + ".png");
        SourcePicture s;
        s.width = 640;
        s.height = 480;
        s.rgb = smooth(640, 480, 4.0 * f);
        write_any_rgb_png(inputs.back(), s.rgb, 640, 480);
        fitted.push_back(fit_to_screen(s, FitMode::bars));
    }
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "nearest colours");
        std::vector<std::string> args = inputs;
        if (dither) args.insert(args.begin(), "--dither");
        const CheckedFli fli = make(dir, args);
        ASSERT_EQ(fli.decoded.size(), 9u);
        int palettes = 0;
        for (size_t f = 0; f < 8; ++f) {
            EXPECT_GT(psnr(shown(fli.decoded[f]), fitted[f]), dither ? 27.0 : 29.0)
                << "frame " << f + 1;
            for (uint16_t type : fli.chunks[f]) palettes += type == CHUNK_COLOR;
        }
        EXPECT_EQ(palettes, 1) << "frames this alike share frame 1's palette";
    }
}

TEST(MakePictures, AnimatedGifGivesItsFramesAndDelays) {
    testing_pc::TempDir dir;
    std::vector<uint8_t> palette(768, 0);
    palette[3 * 1] = vga(63);      // 1: red
    palette[3 * 2 + 2] = vga(63);  // 2: blue
    palette[3 * 3 + 1] = vga(63);  // 3: green
    auto block = [](int left, int top, int w, int h, uint8_t index, int delay, int disposal) {
        return GifFrame{left,  top, w,       h, std::vector<uint8_t>(size_t(w) * h, index),
                        delay, -1,  disposal};
    };
    GifFrame holey = block(0, 0, 40, 30, 3, 30, 1);  // green with a transparent hole
    holey.transparent = 0;
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) holey.indices[y * 40 + x] = 0;
    write_gif(dir.path() + "/a.gif", 40, 30, palette,
              {block(0, 0, 40, 30, 1, 10, 1),  // red, 0.1 s
               block(0, 0, 20, 30, 2, 10, 2),  // left half blue, then cleared
               holey});                        // green over what is left, 0.3 s
    const CheckedFli own = make(dir, {dir.path() + "/a.gif"});
    // 0.1 s, 0.1 s, 0.3 s: at speed 7 (97.6 ms) the loop would be 2.4% short, so speed 1 with
    // empty frames after each picture: 7, 7 and 22 steps.
    EXPECT_EQ(own.speed, 1);
    EXPECT_EQ(picture_frames(own), (std::vector<int>{7, 7, 22}));
    ASSERT_EQ(own.decoded.size(), 37u);
    EXPECT_EQ(colour_at(own.decoded[0], 160, 100), 'r');
    EXPECT_EQ(colour_at(own.decoded[7], 40, 100), 'b');
    EXPECT_EQ(colour_at(own.decoded[7], 280, 100), 'r');
    // Through the hole: red on the right, the cleared left half black.
    EXPECT_EQ(colour_at(own.decoded[14], 200, 100), 'r');
    EXPECT_EQ(colour_at(own.decoded[14], 100, 100), '0');

    const CheckedFli given = make(dir, {"--fps", "25", dir.path() + "/a.gif"});
    // 40 ms each in place of the GIF's own delays: holds of 3 steps and some of 2.
    EXPECT_EQ(given.speed, 1);
    for (int n : picture_frames(given)) EXPECT_TRUE(n == 2 || n == 3) << n;
}

TEST(MakePictures, JpegAndPngWithAlphaAreRead) {
    testing_pc::TempDir dir;
    write_jpeg(dir.path() + "/a.jpg", halves(400, 300), 400, 300);
    const CheckedFli jpeg = make(dir, {dir.path() + "/a.jpg"});
    ASSERT_FALSE(jpeg.decoded.empty());
    EXPECT_EQ(colour_at(jpeg.decoded[0], 40, 100), 'r');
    EXPECT_EQ(colour_at(jpeg.decoded[0], 280, 100), 'b');

    std::vector<uint8_t> rgba(4 * 64000);
    for (int p = 0; p < 64000; ++p) {
        rgba[4 * p] = 200;
        rgba[4 * p + 3] = p < 32000 ? 255 : 128;  // the lower half half transparent
    }
    write_rgba_png(dir.path() + "/a.png", rgba, 320, 200);
    write_rgba_png(dir.path() + "/b.png", rgba, 320, 200);
    std::string err;
    const CheckedFli png = make(dir, {dir.path() + "/a.png", dir.path() + "/b.png"}, &err);
    EXPECT_EQ(err, "flitool: warning: 2 pictures have transparent pixels, shown over black: " +
                       dir.path() + "/a.png, " + dir.path() + "/b.png\n")
        << "one warning for the run, naming the pictures";
    ASSERT_FALSE(png.decoded.empty());
    EXPECT_EQ(png.decoded[0].palette[3 * png.decoded[0].pixels[0]], 200 >> 2);
    EXPECT_EQ(png.decoded[0].palette[3 * png.decoded[0].pixels[63999]], 100 >> 2);
}
