// Truecolour frames to pictures of at most 256 VGA colours (6 bits a channel), through
// libimagequant. Consecutive frames share one palette for as long as it serves each of them
// nearly as well as a palette of its own, so that the file carries few COLOR chunks and a
// still part of the picture keeps its indices (and its LC or BRUN runs) from frame to frame.
#ifndef KARVELO_FLITOOL_QUANTISE_H
#define KARVELO_FLITOOL_QUANTISE_H

#include <array>
#include <cstdint>
#include <vector>

#include "progress.h"
#include "read/source_picture.h"

enum class Dither {
    none,             // each pixel the nearest colour of its palette
    floyd_steinberg,  // the error of each pixel diffused over its neighbours
    ordered,          // an 8x8 Bayer pattern: a steady texture that does not crawl in motion
};

// What the user asked of the colours.
struct ColourOptions {
    // At most this many colours in the file (2 to 256); below 256, one palette serves every
    // frame, so that no frame shows others.
    int colours = 256;
    Dither dither = Dither::none;
    // A fixed palette that every frame is shown in, 8-bit values that are 6-bit VGA values
    // widened; empty for none.
    std::vector<std::array<uint8_t, 3>> palette;
    // Every frame has its colours reduced, even one that is already of VGA colours.
    bool reduces_all() const { return colours < 256 || !palette.empty(); }
};

// `frames` are 320x200 RGB. Each result is a paletted 320x200 picture whose palette holds
// 8-bit values that are exactly 6-bit VGA values widened as karvelo shows them: the fixed
// palette where one is given, else palettes made of the frames, of at most `colours.colours`
// entries. `progress` (may be null) hears of each frame done.
std::vector<SourcePicture> quantise_frames(const std::vector<std::vector<uint8_t>>& frames,
                                           const ColourOptions& colours,
                                           const ProgressCallback& progress);

// How much more error than its own palette a frame accepts from a shared one.
constexpr double SHARED_PALETTE_TOLERANCE = 1.05;

#endif
