/*
 * Builds a known test image, packs it into an FLI file and judges a screenshot against it. The
 * palette is held once, in six-bit values, and both the file and the expected screen colours are
 * taken from it, so the two cannot drift apart. The comparison works out where the picture must
 * land, samples the screenshot there and then checks the bars, giving back a text that a test can
 * print as its failure message.
 */
#include "still_picture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "fli_writer.h"

namespace window_test {
namespace {

// Repeats the top two of the six bits at the bottom so that the full range is reached: 63 gives
// 252 | 3 = 255, 32 gives 128 | 2 = 130, 0 stays 0. The input must not exceed 63, as the cast
// drops higher bits.
uint8_t widen(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

std::string describe(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", c.r, c.g, c.b);
    return text;
}

}  // namespace

Rgb StillPicture::colour(int x, int y) const {
    const uint8_t index = pixels[static_cast<size_t>(y) * 320 + x];
    return {widen(dac[3 * index]), widen(dac[3 * index + 1]), widen(dac[3 * index + 2])};
}

StillPicture test_picture() {
    StillPicture p;
    // Red and green repeat after 64 entries and blue tells the repeats apart: entry 0 is
    // (0,17,63), entry 64 is (0,17,47). So no two entries share a colour, and a wrong index shows.
    for (int i = 0; i < 256; ++i) {
        p.dac[3 * i] = static_cast<uint8_t>(i & 63);
        p.dac[3 * i + 1] = static_cast<uint8_t>((i * 5 + 17) & 63);
        p.dac[3 * i + 2] = static_cast<uint8_t>(63 - (i >> 2));
    }
    p.pixels.resize(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            p.pixels[y * 320 + x] = static_cast<uint8_t>(x * 37 + y * 101 + (x ^ y));
        }
    }
    return p;
}

std::vector<uint8_t> still_fli(const StillPicture& picture, uint16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = static_cast<int16_t>(speed);
    // COLOR: one packet, skip 0, count 0 meaning all 256.
    fli_writer::Bytes colours = {0x01, 0x00, 0x00, 0x00};
    colours.insert(colours.end(), picture.dac.begin(), picture.dac.end());
    anim.add_frame().chunk(CHUNK_COLOR, colours).chunk(CHUNK_COPY, picture.pixels);
    // The ring frame: nothing changes from the last picture to the first.
    anim.add_ring();
    return anim.bytes();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Place picture_place(int screen_width, int screen_height) {
    Place p;
    // Cross-multiplied to stay in whole numbers. 1920x1080 is wider than 4:3, so the height is
    // kept and the width is 4321 / 3 = 1440, with bars of 240 at the sides; 1280x1024 keeps its
    // width and gets height 960, with bars of 32 above and below.
    if (screen_width * 3 >= screen_height * 4) {
        p.height = screen_height;
        p.width = (screen_height * 4 + 1) / 3;
    } else {
        p.width = screen_width;
        p.height = (screen_width * 3 + 2) / 4;
    }
    p.x = (screen_width - p.width) / 2;
    p.y = (screen_height - p.height) / 2;
    return p;
}

std::string compare_screen(const Screenshot& shot, const StillPicture& picture,
                           std::optional<Place> window, int tolerance) {
    const Place area = window.value_or(Place{0, 0, shot.width, shot.height});
    Place place = picture_place(area.width, area.height);
    place.x += area.x;
    place.y += area.y;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The half aims at the middle of the scaled pixel, away from its edges, where rounding
            // in the scaler could pick a neighbour. With a width of 640, pixel 0 is sampled at
            // column 1.
            const int sx = place.x + static_cast<int>((x + 0.5) * place.width / 320);
            const int sy = place.y + static_cast<int>((y + 0.5) * place.height / 200);
            const Rgb want = picture.colour(x, y);
            const Rgb got = shot.at(sx, sy);
            if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance) {
                continue;
            }
            if (wrong++ == 0) {
                first = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") at (" +
                        std::to_string(sx) + "," + std::to_string(sy) + "): " + describe(got) +
                        " instead of " + describe(want);
            }
        }
    }
    if (wrong > 0) return std::to_string(wrong) + " picture pixels differ; first " + first;
    const Rgb black = {0, 0, 0};
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const bool inside = x >= place.x && x < place.x + place.width && y >= place.y &&
                                y < place.y + place.height;
            // Tolerance does not apply here: a bar pixel must be exactly black.
            if (!inside && !(shot.at(x, y) == black)) {
                return "the bar at (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       describe(shot.at(x, y)) + ", not black";
            }
        }
    }
    return "";
}

}  // namespace window_test
