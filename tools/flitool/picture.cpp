/*
 * Looks up each index as 8-bit RGB; masking to 6 bits keeps from_vga in range, 63 giving 255.
 */
#include "picture.h"

std::vector<uint8_t> picture_to_rgb(const uint8_t* pixels, const uint8_t* palette) {
    std::vector<uint8_t> rgb(3 * SCREEN_BYTES);
    for (int p = 0; p < SCREEN_BYTES; ++p) {
        const uint8_t* colour = palette + 3 * pixels[p];
        for (int c = 0; c < 3; ++c) rgb[3 * p + c] = from_vga(colour[c] & 63);
    }
    return rgb;
}
