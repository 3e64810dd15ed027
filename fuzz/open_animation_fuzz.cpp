// A whole file as the player takes it: the header opened and checked, frame 1 read, then
// two passes from frame 2 as playback makes them (bounded, so that a huge frame count
// does not make a slow input). Frames are drawn into an exact picture, not shown.
#include <cstddef>
#include <cstdint>

#include "platform.h"
#include "fuzz_input.h"
#include "player.h"

namespace {

const int16_t MOST_FRAMES_A_PASS = 8;

bool is_frame_status(StatusCode status) {
    return status == ST_OK || status == ST_NO_MEMORY || status == ST_DAMAGED ||
           status == ST_TOO_SHORT;
}

void play_some(uint16_t handle, const AnimHeader& header, ScreenDesc* screen) {
    StatusCode status = read_frame(handle, screen, 0);
    fuzzing::require(is_frame_status(status), "frame 1 gave an unknown status");
    if (status != ST_OK) return;
    const int32_t frame_2 = file_tell(handle);
    fuzzing::require(frame_2 >= ANIM_HEADER_SIZE, "frame 1 ended before the header did");
    const int16_t frames = header.frames < MOST_FRAMES_A_PASS ? header.frames : MOST_FRAMES_A_PASS;
    for (int pass = 0; pass < 2; ++pass) {
        file_seek(handle, frame_2, SEEK_FROM_START);
        for (int16_t i = 0; i < frames; ++i) {
            status = read_frame(handle, screen, 0);
            fuzzing::require(is_frame_status(status), "a frame gave an unknown status");
            if (status != ST_OK) return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::begin_input();
    const char* path = fuzzing::input_file(data, size);
    AnimHeader header;
    const int16_t opened = open_animation(path, &header);
    if (opened > 0) {
        fuzzing::require(size >= ANIM_HEADER_SIZE, "a short file opened");
        fuzzing::require(file_tell(static_cast<uint16_t>(opened)) == ANIM_HEADER_SIZE,
                         "opened, but not positioned at frame 1");
        play_some(static_cast<uint16_t>(opened), header, fuzzing::exact_screen());
        file_close(static_cast<uint16_t>(opened));
    } else {
        fuzzing::require(opened == ST_BAD_TYPE, "an existing file not opened as ST_BAD_TYPE");
    }
    fuzzing::expect_all_released();
    return 0;
}
