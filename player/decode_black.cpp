// BLACK: the whole picture cleared, as 16-bit words.
#include "decoders.h"
#include "fli.h"

void decode_black(FarPtr pixels, uint16_t count) {
    const uint16_t screen_words = SCREEN_BYTES / 2;
    if (count > screen_words) count = screen_words;
    far_fill_words(pixels, 0, count);
}
