// Truecolour frames to pictures of at most 256 VGA colours (6 bits a channel), through
// libimagequant. Consecutive frames share one palette for as long as it serves each of them
// nearly as well as a palette of its own, so that the file carries few COLOR chunks and a
// still part of the picture keeps its indices (and its LC or BRUN runs) from frame to frame.
#ifndef KARVELO_FLITOOL_QUANTISE_H
#define KARVELO_FLITOOL_QUANTISE_H

#include <cstdint>
#include <vector>

#include "progress.h"
#include "read/source_picture.h"

// `frames` are 320x200 RGB. Each result is a paletted 320x200 picture whose palette holds
// 8-bit values that are exactly 6-bit VGA values widened as karvelo shows them. Without
// `dither` each pixel takes the nearest colour of its palette; with it, Floyd-Steinberg
// error diffusion. `progress` (may be null) hears of each frame done.
std::vector<SourcePicture> quantise_frames(const std::vector<std::vector<uint8_t>>& frames,
                                           bool dither,
                                           const ProgressCallback& progress);

// How much more error than its own palette a frame accepts from a shared one.
constexpr double SHARED_PALETTE_TOLERANCE = 1.05;

#endif
