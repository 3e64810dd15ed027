// Writing pictures out as PNG files (reading is in read/png_reader.h).
#ifndef KARVELO_FLITOOL_PNG_WRITER_H
#define KARVELO_FLITOOL_PNG_WRITER_H

#include <cstdint>
#include <vector>

// A 320x200 picture of indices with its palette of 8-bit values as an 8-bit paletted PNG,
// compressed for speed: a picture of 256 colours loses nothing and is a third of RGB's bytes.
// `speed` is the speed of the animation the picture comes from, kept in a text chunk so that
// flitool make gives the animation back at its own speed.
std::vector<uint8_t> encode_paletted_png(const uint8_t* indices, const uint8_t* palette,
                                         int16_t speed);

// An RGB picture of any size (3 bytes a pixel, rows one after another) as an 8-bit RGB PNG.
std::vector<uint8_t> encode_rgb_png(const uint8_t* rgb, long width, long height);

// The keyword of that text chunk; its text is the speed in decimal.
constexpr const char* PNG_SPEED_KEYWORD = "FLI speed";

#endif
