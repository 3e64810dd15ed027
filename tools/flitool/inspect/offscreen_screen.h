// The player's screen in ordinary memory, for decoding frames with the player's own code
// where there is no display: info, frames and thumbnail, and the tests that check files.
#ifndef KARVELO_FLITOOL_OFFSCREEN_SCREEN_H
#define KARVELO_FLITOOL_OFFSCREEN_SCREEN_H

#include <cstdint>
#include <cstring>

#include "fli.h"
#include "vpc_vga.h"

// The whole 320x200 screen: `pixels` holds SCREEN_BYTES indices, `colour_map`
// COLOUR_MAP_BYTES 6-bit values.
inline ScreenDesc offscreen_screen(uint8_t* pixels, uint8_t* colour_map) {
    ScreenDesc screen{};
    screen.height = SCREEN_HEIGHT;
    screen.pixels = far_from_near(pixels);
    screen.colour_map = far_from_near(colour_map);
    return screen;
}

// The colours a screen starts with, as the player's comes up: the palette that the VGA BIOS
// loads when it sets mode 13h, which a file without COLOR chunks is shown in.
inline void load_mode_13h_palette(uint8_t* colour_map) {
    std::memcpy(colour_map, vpc::dac_default_palette(), COLOUR_MAP_BYTES);
}

#endif
