// Reading 320x200 frames from PNG files and writing pictures out as RGB PNG files.
#ifndef KARVELO_FLITOOL_PNG_IO_H
#define KARVELO_FLITOOL_PNG_IO_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A frame as the PNG file gives it. A paletted file keeps its own indices and palette (8-bit
// values) so that palette animation made by the user survives; any other kind comes as RGB.
struct PngFrame {
    bool paletted = false;
    std::vector<uint8_t> indices;  // paletted: 64,000 indices
    std::array<uint8_t, 768> palette{};
    int palette_entries = 0;
    std::vector<uint8_t> rgb;  // otherwise: 64,000 x red, green, blue
};

// Throws ToolError naming `path` when the file is missing, not a PNG, damaged or not 320x200.
PngFrame read_png_frame(const std::string& path);

// Encodes a 320x200 RGB picture as PNG bytes.
std::vector<uint8_t> encode_rgb_png(const std::vector<uint8_t>& rgb);

#endif
