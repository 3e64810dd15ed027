#include "still_picture.h"

#include <cstdio>
#include <fstream>

namespace window_test {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

void patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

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
    std::vector<uint8_t> f;
    put32(f, 0);  // file size, patched below
    put16(f, 0xAF11);
    put16(f, 1);  // one frame, then the ring frame
    put16(f, 320);
    put16(f, 200);
    put16(f, 8);
    put16(f, 0);
    put16(f, speed);
    f.resize(128, 0);

    const size_t frame = f.size();
    put32(f, 0);  // frame size, patched below
    put16(f, 0xF1FA);
    put16(f, 2);
    f.resize(frame + 16, 0);
    // COLOR: one packet, skip 0, count 0 meaning all 256.
    put32(f, 6 + 2 + 2 + 768);
    put16(f, 11);
    put16(f, 1);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), picture.dac.begin(), picture.dac.end());
    put32(f, 6 + 64000);
    put16(f, 16);
    f.insert(f.end(), picture.pixels.begin(), picture.pixels.end());
    patch32(f, frame, static_cast<uint32_t>(f.size() - frame));

    // The ring frame: nothing changes from the last picture to the first.
    put32(f, 16);
    put16(f, 0xF1FA);
    put16(f, 0);
    f.resize(f.size() + 8, 0);
    patch32(f, 0, static_cast<uint32_t>(f.size()));
    return f;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Place picture_place(int screen_width, int screen_height) {
    Place p;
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

std::string compare_screen(const Screenshot& shot, const StillPicture& picture) {
    const Place place = picture_place(shot.width, shot.height);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int sx = place.x + static_cast<int>((x + 0.5) * place.width / 320);
            const int sy = place.y + static_cast<int>((y + 0.5) * place.height / 200);
            const Rgb want = picture.colour(x, y);
            const Rgb got = shot.at(sx, sy);
            if (got == want) continue;
            if (wrong++ == 0) {
                first = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") at (" +
                        std::to_string(sx) + "," + std::to_string(sy) + "): " + describe(got) +
                        " instead of " + describe(want);
            }
        }
    }
    if (wrong > 0) return std::to_string(wrong) + " picture pixels differ; first " + first;
    const Rgb black = {0, 0, 0};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const bool inside = x >= place.x && x < place.x + place.width && y >= place.y &&
                                y < place.y + place.height;
            if (!inside && !(shot.at(x, y) == black)) {
                return "the bar at (" + std::to_string(x) + "," + std::to_string(y) +
                       ") is " + describe(shot.at(x, y)) + ", not black";
            }
        }
    }
    return "";
}

}  // namespace window_test
