// The GIF reader of flitool make: any bytes give whole pictures of the screen's size or a
// ToolError. Screens larger than fuzzing::MOST_CANVAS_PIXELS are left out and a run stops after
// fuzzing::most_frames, so that the time goes on the parser and the LZW decoder. The last
// byte chooses how the frames are wanted (picture_options.h): whole, or fitted, each frame then
// fitted again for the rectangle it changed, with each filter and background.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "picture_options.h"
#include "read/gif_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A screen of no size is as large as the frames reach: left out too.
    const uint64_t screen =
        size >= 10 ? uint64_t(data[6] | data[7] << 8) * uint64_t(data[8] | data[9] << 8) : 1;
    if (screen == 0 || screen > fuzzing::MOST_CANVAS_PIXELS) return 0;
    const ReadOptions options = fuzzing::picture_options(data, size, FitMode::bars);
    int frames = 0;
    try {
        decode_gif(
            data, size,
            [&](SourcePicture&& p) {
                fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                                 "a GIF frame is not its screen's size");
                fuzzing::require(!options.fit || (p.width == 320 && p.height == 200),
                                 "a fitted GIF frame is not the screen's size");
                if (++frames == fuzzing::most_frames(options)) throw fuzzing::Enough();
            },
            nullptr, options);
    } catch (const ToolError&) {
    } catch (const fuzzing::Enough&) {
    }
    return 0;
}
