// The chunk decoders: COLOR, LC, BLACK, BRUN and COPY payloads into the picture, the colour
// map and the VGA's colour registers.
//
// Each decoder that reads a payload is told the payload's size. Reads stay inside it, pixel
// writes inside the 64,000-byte picture and colour map writes inside its 768 bytes. What
// would cross one of those ends is dropped there, and the chunk's decoding ends with it: what
// came before stays written, nothing after is read.
#ifndef KARVELO_PLAYER_DECODERS_H
#define KARVELO_PLAYER_DECODERS_H

#include <stdint.h>

#include "platform.h"

// COLOR: packets of (skip, count, count x red green blue) into a 768-byte colour map. Whole
// colours only: a colour cut short by the payload's end, or past entry 255, is not stored.
void decode_color(FarPtr payload, uint16_t size, FarPtr colour_map);

// COLOR into the DAC. The index wraps at 256, as the DAC's own does; only the payload's end
// stops it, and a colour cut short there is not loaded.
void decode_color_to_dac(FarPtr payload, uint16_t size);

// LC: changes to the picture already there. A line count of 0 changes nothing.
void decode_lc(FarPtr payload, uint16_t size, FarPtr pixels);

// BLACK: `count` zero words, at most the picture's 32,000.
void decode_black(FarPtr pixels, uint16_t count);

// BRUN: `lines` lines of packets, each line 320 bytes after the one before.
void decode_brun(FarPtr payload, uint16_t size, FarPtr pixels, uint16_t lines);

// COPY: `count` words from the payload, at most the picture's 32,000. A payload shorter than
// that fills the picture from the top as far as it goes (an odd last byte included) and
// leaves the rest as it was.
void decode_copy(FarPtr source, uint16_t size, FarPtr pixels, uint16_t count);

#endif
