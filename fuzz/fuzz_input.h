// What every fuzz target shares: one virtual PC for the process, each input as a file that
// the host file layer opens like any other, a picture and colour map of exactly their size
// so that a write past them is caught, and the checks that nothing was left behind.
#ifndef KARVELO_FUZZ_FUZZ_INPUT_H
#define KARVELO_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>

#include "fli.h"

namespace fuzzing {

// Resets the virtual PC for a new input: virtual clock at midday, mode 03h, empty buffers.
void begin_input();

// The input's bytes as a file: a path that file_open opens, positioned at 0.
const char* input_file(const uint8_t* data, size_t size);

// A 320x200 picture of 64,000 bytes and a 768-byte colour map, each in a heap block of its
// own exact size.
ScreenDesc* exact_screen();

// Aborts (a finding) when a handle is still open or a heap block still held.
void expect_all_released();

// Aborts with `what` when `ok` is false.
void require(bool ok, const char* what);

}  // namespace fuzzing

#endif
