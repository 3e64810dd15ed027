// The GIF reader of flitool make: any bytes give whole pictures of the screen's size or a
// ToolError. Screens of more than a million pixels are left out, so that the time goes on
// the decoding rather than on filling large canvases.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 10 && long{data[6] | data[7] << 8} * long{data[8] | data[9] << 8} > 1000000)
        return 0;
    try {
        decode_gif(data, size, [](SourcePicture&& p) {
            fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                             "a GIF frame is not its screen's size");
        });
    } catch (const ToolError&) {
    }
    return 0;
}
