// DECODE.COM's decoder: the player's own.
#include "decode_held.h"

void decode_held(ScreenDesc* screen, const FrameHeader* frame, FarPtr data) {
    decode_chunks(screen, frame, data, 0);
}
