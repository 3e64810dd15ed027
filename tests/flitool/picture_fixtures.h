// Pictures of any size for the tests, in each format make reads: PNG with alpha, JPEG, and
// animated GIF with delays, transparency and disposal.
#ifndef KARVELO_TESTS_PICTURE_FIXTURES_H
#define KARVELO_TESTS_PICTURE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

void write_rgba_png(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                    int height);
void write_any_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                       int height);
void write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;
    int delay_hundredths = 10;
    int transparent = -1;  // an index, or -1 for none
    int disposal = 1;      // 1 leave, 2 clear to the background, 3 restore the previous
};
// `palette` of 8-bit values, 256 entries.
void write_gif(const std::string& path, int width, int height, const std::vector<uint8_t>& palette,
               const std::vector<GifFrame>& frames);

#endif
