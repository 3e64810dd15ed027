// The animated PNG reader of flitool make: any bytes that start as a PNG with an animation
// control chunk give frames of the canvas's size, or fitted to the screen, or a ToolError.
// Canvases of more than a million pixels are left out, so that the time goes on the decoding.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "read/apng_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24) {
        const uint64_t w = uint64_t{data[16]} << 24 | data[17] << 16 | data[18] << 8 | data[19];
        const uint64_t h = uint64_t{data[20]} << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > 1000000) return 0;
    }
    // The last byte chooses whether the frames come fitted, as make wants them, or whole.
    ReadOptions options;
    if (size > 0 && (data[size - 1] & 1)) options.fit = FitMode::fill;
    try {
        if (!is_animated_png(data, size)) return 0;
        decode_apng(
            data, size,
            [&](SourcePicture&& p) {
                fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                                 "an APNG frame is not its size");
                fuzzing::require(!options.fit || (p.width == 320 && p.height == 200),
                                 "a fitted APNG frame is not the screen's size");
            },
            nullptr, options);
    } catch (const ToolError&) {
    }
    return 0;
}
