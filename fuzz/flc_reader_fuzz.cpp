// The FLC and FLI reader of flitool convert: any bytes give frames or a ToolError, and every
// frame is a whole picture of the header's size.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "read/flc_reader.h"
#include "tool_error.h"

namespace {

const int MOST_FRAMES = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        FlcReader reader(std::vector<uint8_t>(data, data + size));
        const FlcHeader& h = reader.header();
        for (int i = 0; i < MOST_FRAMES && reader.next(); ++i)
            fuzzing::require(reader.pixels().size() == size_t(h.width) * size_t(h.height),
                             "a frame's picture is not the header's size");
    } catch (const ToolError&) {
    }
    return 0;
}
