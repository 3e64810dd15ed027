// BLACK and COPY: the whole picture as 16-bit words.
#include "decoders.h"
#include "fli.h"

namespace {

const uint16_t SCREEN_WORDS = SCREEN_BYTES / 2;

}  // namespace

void clear_words(FarPtr pixels, uint16_t count) {
    if (count > SCREEN_WORDS) count = SCREEN_WORDS;
    far_fill_words(pixels, 0, count);
}

void copy_words(FarPtr source, uint16_t size, FarPtr pixels, uint16_t count) {
    if (count > SCREEN_WORDS) count = SCREEN_WORDS;
    uint16_t bytes = static_cast<uint16_t>(2 * count);
    if (size < bytes) bytes = size;
    far_copy_words(pixels, source, static_cast<uint16_t>(bytes / 2));
    // A payload that stops inside a word still gives its last byte.
    if (bytes & 1) far_write8(pixels, bytes - 1, far_read8(source, bytes - 1));
}
