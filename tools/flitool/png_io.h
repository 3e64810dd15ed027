// Writing pictures out as PNG files (reading is in source_picture.h).
#ifndef KARVELO_FLITOOL_PNG_IO_H
#define KARVELO_FLITOOL_PNG_IO_H

#include <cstdint>
#include <vector>

// A 320x200 picture of indices with its palette of 8-bit values as an 8-bit paletted PNG,
// compressed for speed: a picture of 256 colours loses nothing and is a third of RGB's bytes.
std::vector<uint8_t> encode_paletted_png(const uint8_t* indices, const uint8_t* palette);

#endif
