// An animation whose frame n fills the screen with colour n, each a COPY so that every frame
// is really read and drawn after its retrace; the ring frame brings back colour 1.
#ifndef KARVELO_TESTS_SOLID_FRAMES_H
#define KARVELO_TESTS_SOLID_FRAMES_H

#include <cstdint>

#include "fli_writer.h"

namespace testing_pc {

fli_writer::Bytes solid_frames(int16_t frames, int16_t speed);

}  // namespace testing_pc

#endif
