// The values of the options that choose how pictures look once made: the dither, the resize
// filter, the background colour and a fixed palette taken from a file.
#ifndef KARVELO_FLITOOL_LOOK_OPTIONS_H
#define KARVELO_FLITOOL_LOOK_OPTIONS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/quantise.h"
#include "read/source_picture.h"

// Each throws ToolError naming the option and the values it takes.
int parse_colour_count(const std::string& text);  // --colors: 2 to 256
Dither parse_dither(const std::string& text);     // none, floyd-steinberg, ordered
FitFilter parse_filter(const std::string& text);  // area, cubic, nearest
// --background: #rrggbb, #rgb, or black, white, grey (gray), red, green, blue, yellow, cyan,
// magenta.
std::array<uint8_t, 3> parse_colour(const std::string& text);

// The colours of a picture (at most 256 once reduced to 6-bit VGA values; a paletted PNG's
// palette in its order) or of an FLI or FLC file's first frame, as 8-bit values, each colour
// once. Throws ToolError naming `path`, with what to do.
std::vector<std::array<uint8_t, 3>> palette_from_file(const std::string& path);

#endif
