// The GIF reader of flitool make: any bytes give whole pictures of the screen's size or a
// ToolError. Screens of more than a million pixels are left out, so that the time goes on
// the decoding rather than on filling large canvases. The last byte chooses whether the frames
// are wanted whole or fitted, each frame then fitted again for the rectangle it changed.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "read/gif_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A screen of no size is as large as the frames reach: left out too.
    const long screen =
        size >= 10 ? long{data[6] | data[7] << 8} * long{data[8] | data[9] << 8} : 1;
    if (screen == 0 || screen > 1000000) return 0;
    ReadOptions options;
    if (size > 0 && (data[size - 1] & 1)) options.fit = FitMode::bars;
    try {
        decode_gif(
            data, size,
            [&](SourcePicture&& p) {
                fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                                 "a GIF frame is not its screen's size");
                fuzzing::require(!options.fit || (p.width == 320 && p.height == 200),
                                 "a fitted GIF frame is not the screen's size");
            },
            nullptr, options);
    } catch (const ToolError&) {
    }
    return 0;
}
