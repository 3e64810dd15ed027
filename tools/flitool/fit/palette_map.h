// Turning 320x200 frames (paletted, or RGB of at most 256 VGA colours) into pictures of indices and
// 6-bit palettes, each chosen against the previous picture so that the change chunks between them
// stay small.
#ifndef KARVELO_FLITOOL_PALETTE_MAP_H
#define KARVELO_FLITOOL_PALETTE_MAP_H

#include <string>

#include "picture.h"
#include "read/source_picture.h"

// `previous` is null for frame 1. Entries the frame does not use keep their previous values
// (black for frame 1), so they cost nothing in the COLOR chunk. A paletted frame keeps its
// own indices and palette unless other indices cost less than half as much. Throws ToolError
// (naming `name`) for a frame with more than 256 colours once reduced to 6-bit values.
Picture map_frame(const SourcePicture& frame, const Picture* previous, const std::string& name);

// True when the 320x200 RGB picture has at most 256 colours once reduced to 6-bit values,
// so that it needs no colour reduction.
bool fits_vga_palette(const std::vector<uint8_t>& rgb);

// Roughly what the change from `before` to `after` costs in the file: a byte for each changed
// pixel (six at most for a picture all of colour 0, a BLACK chunk) and three for each changed
// palette entry.
long change_cost(const Picture& before, const Picture& after);

#endif
