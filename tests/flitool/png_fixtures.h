// Pictures for the tests, written as PNG files: RGB, RGBA, or paletted with a palette of
// their own.
#ifndef KARVELO_TESTS_PNG_FIXTURES_H
#define KARVELO_TESTS_PNG_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit value that is exactly a 6-bit VGA value, so that it survives the trip.
inline uint8_t vga(int q) {
    return static_cast<uint8_t>((q << 2) | (q >> 4));
}

// 320x200 RGB picture, three bytes a pixel.
struct Rgb {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * 64000, 0);
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b);
};

void write_rgb_png(const std::string& path, const Rgb& picture);
// Pictures of any size, three or four (alpha last) bytes a pixel.
void write_any_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                       int height);
void write_rgba_png(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                    int height);
// `palette` of 8-bit values, `entries` long; `width` x `height` indices.
void write_paletted_png(const std::string& path, const std::vector<uint8_t>& indices,
                        const std::vector<uint8_t>& palette, int width = 320, int height = 200);
// The PNG file as RGB, as flitool frames writes it.
Rgb read_rgb_png(const std::string& path);

#endif
