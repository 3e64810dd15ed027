// Frames one after another from the start of a file, shown: each waits for the retrace and
// loads the DAC. A frame that fails must not have moved the file past what it may consume.
#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "fuzz_input.h"
#include "player.h"

namespace {

const int MOST_FRAMES = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::begin_input();
    const uint16_t handle = file_open(fuzzing::input_file(data, size), 0);
    fuzzing::require(handle != 0, "the input file did not open");
    ScreenDesc* screen = fuzzing::exact_screen();
    for (int i = 0; i < MOST_FRAMES; ++i) {
        const int32_t start = file_tell(handle);
        const StatusCode status = read_frame(handle, screen, 1);
        const int32_t end = file_tell(handle);
        fuzzing::require(end >= start && end <= static_cast<int32_t>(size),
                         "the file position left the file");
        if (status == ST_OK) {
            fuzzing::require(end - start >= FRAME_HEADER_SIZE, "a frame read in under 16 bytes");
            continue;
        }
        fuzzing::require(status == ST_NO_MEMORY || status == ST_DAMAGED || status == ST_TOO_SHORT,
                         "a frame gave an unknown status");
        break;
    }
    file_close(handle);
    fuzzing::expect_all_released();
    return 0;
}
