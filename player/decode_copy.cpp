// COPY payloads: the whole picture as 16-bit words.
#include "decoders.h"
#include "fli.h"

void decode_copy(FarPtr source, uint16_t size, FarPtr pixels, uint16_t count) {
    const uint16_t screen_words = SCREEN_BYTES / 2;
    if (count > screen_words) count = screen_words;
    uint16_t bytes = static_cast<uint16_t>(2 * count);
    if (size < bytes) bytes = size;
    far_copy_words(pixels, source, static_cast<uint16_t>(bytes / 2));
    // A payload that stops inside a word still gives its last byte.
    if (bytes & 1) far_write8(pixels, bytes - 1, far_read8(source, bytes - 1));
}
