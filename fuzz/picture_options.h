// How the animation fuzz targets want their frames, chosen by the input's last byte so that
// every path is reached: bits 0 and 4 both set, fitted to the screen (one input in four: fitting
// is the same arithmetic whatever the input, and costs more than parsing), else whole; bits 1-2
// the resize filter; bit 3 a background other than black (transparency and bars in a colour).
#ifndef KARVELO_FUZZ_PICTURE_OPTIONS_H
#define KARVELO_FUZZ_PICTURE_OPTIONS_H

#include <cstddef>
#include <cstdint>

#include "read/source_picture.h"

namespace fuzzing {

// The largest canvas read: small enough that the time goes on the parsers and the decoding
// rather than on filling and fitting canvases, at well over a thousand runs a second.
constexpr uint64_t MOST_CANVAS_PIXELS = 64 * 1024;
// The frames handed on before a run stops, whole or fitted: the records are all walked before
// the first, and a fitted frame costs some million multiplications whatever it holds.
constexpr int MOST_FRAMES = 48;
constexpr int MOST_FITTED_FRAMES = 4;

inline int most_frames(const ReadOptions& options) {
    return options.fit ? MOST_FITTED_FRAMES : MOST_FRAMES;
}

// Thrown by a target's sink to end a run of many frames early.
struct Enough {};

inline ReadOptions picture_options(const uint8_t* data, size_t size, FitMode mode) {
    ReadOptions options;
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    if ((last & 0x11) == 0x11) options.fit = mode;
    static const FitFilter filters[] = {FitFilter::automatic, FitFilter::area, FitFilter::cubic,
                                        FitFilter::nearest};
    options.style.filter = filters[(last >> 1) & 3];
    if (last & 8) options.style.background = {200, 40, 90};
    return options;
}

}  // namespace fuzzing

#endif
