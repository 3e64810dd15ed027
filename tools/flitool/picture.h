// One frame as the player holds it: 64,000 colour indices and a palette of 6-bit VGA values.
#ifndef KARVELO_FLITOOL_PICTURE_H
#define KARVELO_FLITOOL_PICTURE_H

#include <array>
#include <cstdint>
#include <vector>

#include "fli.h"  // SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BYTES

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_BYTES, 0);
    std::array<uint8_t, 768> palette{};  // red, green, blue of each index, 0-63
};

// 8-bit channel values to the DAC's 6 bits and back, so that an exact VGA colour survives.
inline uint8_t to_vga(uint8_t v) {
    return static_cast<uint8_t>(v >> 2);
}
inline uint8_t from_vga(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The picture as 8-bit RGB, three bytes a pixel.
std::vector<uint8_t> picture_to_rgb(const uint8_t* pixels, const uint8_t* palette);

#endif
