// How made pictures look: the number of colours, a fixed palette, the dither, the resize filter
// and the background, each shown to take effect in the file flitool writes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fli_check.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// A picture of many colours: hue across, light down.
std::vector<uint8_t> smooth(int width, int height, double shift = 0) {
    std::vector<uint8_t> rgb(3 * size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
            const double u = (x + shift) / width, v = double(y) / height;
            p[0] = static_cast<uint8_t>(127.5 + 127.5 * std::sin(6 * u + 2 * v));
            p[1] = static_cast<uint8_t>(255 * v);
            p[2] = static_cast<uint8_t>(127.5 + 127.5 * std::cos(4 * v - 3 * u));
        }
    return rgb;
}

// Every 6-bit colour that some stored frame shows.
std::set<uint32_t> colours_shown(const CheckedFli& fli) {
    std::set<uint32_t> out;
    for (const Picture& p : fli.decoded)
        for (uint8_t i : p.pixels)
            out.insert(uint32_t(p.palette[3 * i]) << 12 | uint32_t(p.palette[3 * i + 1]) << 6 |
                       p.palette[3 * i + 2]);
    return out;
}

CheckedFli made(const testing_pc::TempDir& dir, std::vector<std::string> args,
                const std::string& name = "out.fli") {
    args.insert(args.begin(), {"make", dir.path() + "/" + name});
    const ToolRun run = run_flitool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? check_fli_file(dir.path() + "/" + name) : CheckedFli{};
}

// Along row y of the first frame, how often a pixel differs from the one to its left.
int changes_along(const CheckedFli& fli, int y) {
    const std::vector<uint8_t> rgb = shown(fli.decoded.at(0));
    int n = 0;
    for (int x = 1; x < 320; ++x)
        n += !std::equal(&rgb[3 * size_t(y * 320 + x)], &rgb[3 * size_t(y * 320 + x) + 3],
                         &rgb[3 * size_t(y * 320 + x - 1)]);
    return n;
}

}  // namespace

TEST(LookOptions, ColorsLimitsTheColoursOfTheWholeFile) {
    testing_pc::TempDir dir;
    std::vector<std::string> inputs = {"--colors", "16"};
    for (int f = 0; f < 3; ++f) {
        const std::string path = dir.path() + "/f" + std::to_string(f) + ".png";
        write_any_rgb_png(path, smooth(640, 480, 90.0 * f), 640, 480);
        inputs.push_back(path);
    }
    const CheckedFli fli = made(dir, inputs);
    const size_t count = colours_shown(fli).size();
    EXPECT_LE(count, 16u);
    EXPECT_GE(count, 8u);  // the colours are used, not thrown away
    // A picture already of few VGA colours is reduced too.
    Rgb bands;
    for (int x = 0; x < 320; ++x) bands.fill(x, 0, x + 1, 200, vga(x / 5), vga(63 - x / 5), 0);
    write_rgb_png(dir.path() + "/bands.png", bands);
    EXPECT_LE(colours_shown(made(dir, {"--colors", "4", dir.path() + "/bands.png"})).size(), 4u);
}

TEST(LookOptions, PaletteKeepsTheGivenColoursExactly) {
    testing_pc::TempDir dir;
    // Five colours that no quantiser would choose for a smooth picture, one of them not a
    // widened VGA value (its 6 bits are kept).
    const std::vector<uint8_t> palette = {vga(1),  vga(2),  vga(3),  vga(60), vga(10),
                                          vga(33), vga(20), vga(50), vga(5),  131,
                                          7,       200,     vga(63), vga(63), vga(63)};
    const std::vector<uint8_t> indices(100, 0);
    write_paletted_png(dir.path() + "/pal.png", indices, palette, 10, 10);
    write_any_rgb_png(dir.path() + "/p.png", smooth(640, 480), 640, 480);
    std::set<uint32_t> given;
    for (size_t i = 0; i < palette.size(); i += 3)
        given.insert(uint32_t(palette[i] >> 2) << 12 | uint32_t(palette[i + 1] >> 2) << 6 |
                     uint32_t(palette[i + 2] >> 2));
    const CheckedFli fli = made(dir, {"--palette", dir.path() + "/pal.png", dir.path() + "/p.png"});
    const std::set<uint32_t> used = colours_shown(fli);
    for (uint32_t c : used) EXPECT_TRUE(given.count(c)) << std::hex << c;
    EXPECT_GE(used.size(), 4u);
    // An FLI file gives its palette as well: the file just made, again.
    const CheckedFli again =
        made(dir, {"--palette", dir.path() + "/out.fli", dir.path() + "/p.png"}, "again.fli");
    for (uint32_t c : colours_shown(again)) EXPECT_TRUE(given.count(c) || c == 0) << std::hex << c;
}

TEST(LookOptions, DitherFilterAndBackgroundTakeEffect) {
    testing_pc::TempDir dir;
    // A gradient in four colours: without dither it is bands, with either dither a texture.
    std::vector<uint8_t> ramp(3 * 640 * 480);
    for (size_t p = 0; p < ramp.size() / 3; ++p)
        ramp[3 * p] = ramp[3 * p + 1] = ramp[3 * p + 2] =
            static_cast<uint8_t>((p % 640) * 255 / 639);
    write_any_rgb_png(dir.path() + "/ramp.png", ramp, 640, 480);
    const std::string ramp_png = dir.path() + "/ramp.png";
    const int plain =
        changes_along(made(dir, {"--colors", "4", "--dither", "none", ramp_png}), 100);
    EXPECT_LE(plain, 6);
    for (const char* method : {"ordered", "floyd-steinberg"})
        EXPECT_GT(changes_along(made(dir, {"--colors", "4", "--dither", method, ramp_png}), 100),
                  60)
            << method;

    // A checkerboard of single pixels halved: the area average is grey, the nearest pixel
    // black or white.
    std::vector<uint8_t> board(3 * 640 * 480);
    for (size_t p = 0; p < board.size() / 3; ++p)
        board[3 * p] = board[3 * p + 1] = board[3 * p + 2] = ((p % 640) + (p / 640)) % 2 ? 255 : 0;
    write_any_rgb_png(dir.path() + "/board.png", board, 640, 480);
    for (const char* filter : {"area", "nearest"}) {
        const std::vector<uint8_t> rgb =
            shown(made(dir, {"--filter", filter, dir.path() + "/board.png"}).decoded.at(0));
        const uint8_t v = rgb[3 * (100 * 320 + 160)];
        if (std::string(filter) == "area")
            EXPECT_NEAR(v, 128, 20);
        else
            EXPECT_TRUE(v < 8 || v > 247) << int(v);
    }

    // A wide picture with a transparent half: bars and transparency in the colour given.
    std::vector<uint8_t> rgba(4 * 640 * 240, 0);
    for (size_t p = 0; p < rgba.size() / 4; ++p)
        if (p % 640 < 320) rgba[4 * p + 2] = rgba[4 * p + 3] = 255;  // blue, opaque
    write_rgba_png(dir.path() + "/wide.png", rgba, 640, 240);
    for (const char* colour : {"#ff0000", "red"}) {
        const Picture p =
            made(dir, {"--background", colour, dir.path() + "/wide.png"}).decoded.at(0);
        auto at = [&](int x, int y) {
            const uint8_t* c = &p.palette[3 * p.pixels[size_t(y * 320 + x)]];
            return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
        };
        EXPECT_EQ(at(160, 5), "63,0,0") << colour;    // a bar
        EXPECT_EQ(at(240, 100), "63,0,0") << colour;  // transparent
        EXPECT_EQ(at(80, 100), "0,0,63") << colour;   // the picture
    }
}
