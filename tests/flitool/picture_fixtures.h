// Pictures of any size for the tests in the formats make reads besides PNG (png_fixtures.h):
// JPEG, and animated GIF with delays, transparency and disposal.
#ifndef KARVELO_TESTS_PICTURE_FIXTURES_H
#define KARVELO_TESTS_PICTURE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> jpeg_bytes(const std::vector<uint8_t>& rgb, int width, int height);
void write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// A small progressive JPEG whose frame header then claims `width` x `height` pixels.
std::vector<uint8_t> progressive_jpeg_claiming(int width, int height);
// The payload of an APP1 segment: "Exif", and a TIFF structure in either byte order whose
// first IFD holds a resolution unit and then `orientation`.
std::vector<uint8_t> exif_block(int orientation, bool big_endian);
// The JPEG file with an APP1 segment of `payload` right after its SOI marker.
std::vector<uint8_t> with_app1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& payload);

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

// A GIF written byte by byte, for what giflib will not write: any LZW code size (1 to 11),
// no colour table, a frame's pixels left short, no trailer. Pixels are coded as literals. The
// loop extension says `loops` (0 for ever), or is left out for -1.
struct RawGifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;  // may be fewer than width x height: the data stop early
    int delay_hundredths = 10;
    int min_code = 8;
    bool interlaced = false;  // `indices` in the order shown; stored interlaced
    int disposal = 1;         // 1 leave, 2 clear to the background, 3 restore the previous
    int transparent = -1;
};
std::vector<uint8_t> gif_by_hand(int width, int height, const std::vector<uint8_t>& palette,
                                 const std::vector<RawGifFrame>& frames, bool trailer = true,
                                 int loops = 0);

// A CMYK JPEG as libjpeg writes one (YCCK, with Adobe's segment, inks stored inverted:
// 255 is no ink). `cmyk` is four bytes a pixel as stored.
std::vector<uint8_t> cmyk_jpeg_bytes(const std::vector<uint8_t>& cmyk, int width, int height);

// An animated PNG of RGBA frames, each at its place on the canvas with its delay, blend
// (0 source, 1 over) and disposal (0 none, 1 background, 2 previous).
struct ApngFrame {
    int left, top, width, height;
    std::vector<uint8_t> rgba;
    int delay_ms = 100;
    int blend = 0;
    int dispose = 0;
};
std::vector<uint8_t> apng_bytes(int width, int height, const std::vector<ApngFrame>& frames);

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

#endif
