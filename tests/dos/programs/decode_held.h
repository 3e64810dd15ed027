// The one call the decoding-rate harness (decode.cpp) times: a held frame into the picture,
// not shown. DECODE.COM links the player's own decoders behind it, FLOOR.COM a hand-written
// decoder without bounds.
#ifndef KARVELO_TESTS_DOS_DECODE_HELD_H
#define KARVELO_TESTS_DOS_DECODE_HELD_H

#include "player.h"

void decode_held(ScreenDesc* screen, const FrameHeader* frame, FarPtr data);

#endif
