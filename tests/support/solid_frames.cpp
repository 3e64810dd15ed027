/*
 * Builds the animation in memory; a pixel is the low byte of the frame number, so frame 257 looks
 * like frame 1.
 */
#include "solid_frames.h"

#include "fli.h"

namespace testing_pc {

fli_writer::Bytes solid_frames(int16_t frames, int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    for (int16_t n = 1; n <= frames; ++n) {
        anim.add_frame().chunk(CHUNK_COPY,
                               fli_writer::Bytes(SCREEN_BYTES, static_cast<uint8_t>(n)));
    }
    anim.add_ring().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 1));
    return anim.bytes();
}

}  // namespace testing_pc
