// The animated PNG reader of flitool make: any bytes that start as a PNG with an animation
// control chunk give frames of the canvas's size, or fitted to the screen, or false (the
// default picture is to be read instead), or a ToolError. Canvases larger than
// fuzzing::MOST_CANVAS_PIXELS are left out and a run stops after fuzzing::most_frames,
// so that the time goes on the chunk walk, its rules and the decoding. The last byte chooses how
// the frames are wanted (picture_options.h).
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "picture_options.h"
#include "read/apng_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24) {
        const uint64_t w = uint64_t{data[16]} << 24 | data[17] << 16 | data[18] << 8 | data[19];
        const uint64_t h = uint64_t{data[20]} << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (w * h > fuzzing::MOST_CANVAS_PIXELS) return 0;
    }
    const ReadOptions options = fuzzing::picture_options(data, size, FitMode::fill);
    ReadNotes notes;
    int frames = 0;
    try {
        if (!is_animated_png(data, size)) return 0;
        const bool animated = decode_apng(
            data, size,
            [&](SourcePicture&& p) {
                fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                                 "an APNG frame is not its size");
                fuzzing::require(!options.fit || (p.width == 320 && p.height == 200),
                                 "a fitted APNG frame is not the screen's size");
                if (++frames == fuzzing::most_frames(options)) throw fuzzing::Enough();
            },
            &notes, options);
        fuzzing::require(animated || frames == 0, "an APNG gave frames and then gave up");
    } catch (const ToolError&) {
    } catch (const fuzzing::Enough&) {
    }
    return 0;
}
