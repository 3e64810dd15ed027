// The pixel writes shared by the line decoders (LC and BRUN): a run or a literal put onto the
// picture at a position, cut at the payload's end and at the picture's.
#ifndef KARVELO_PLAYER_PIXEL_PACKETS_H
#define KARVELO_PLAYER_PIXEL_PACKETS_H

#include <stdint.h>

#include "far_memory.h"
#include "fli.h"

// Pixels left in the picture from `pos`. Skips may carry a position past the end; it is
// kept in 32 bits so that it never wraps back into the picture.
inline uint16_t picture_room(uint32_t pos) {
    return pos < SCREEN_BYTES ? static_cast<uint16_t>(SCREEN_BYTES - pos) : 0;
}

// `value` `count` times at `*pos`; false when the picture ended first.
inline bool put_run(FarPtr pixels, uint32_t* pos, uint8_t value, uint16_t count) {
    const uint16_t room = picture_room(*pos);
    const uint16_t n = count <= room ? count : room;
    if (n != 0) far_fill_bytes(far_advance(pixels, static_cast<uint16_t>(*pos)), value, n);
    *pos += count;
    return count <= room;
}

// `count` bytes from the payload at `*at` to `*pos`; false when the payload or the picture
// ended first.
inline bool put_literal(FarPtr payload, uint16_t size, uint16_t* at, FarPtr pixels, uint32_t* pos,
                        uint16_t count) {
    const uint16_t left = static_cast<uint16_t>(size - *at);
    const uint16_t room = picture_room(*pos);
    uint16_t n = count <= left ? count : left;
    if (n > room) n = room;
    if (n != 0) {
        far_copy_bytes(far_advance(pixels, static_cast<uint16_t>(*pos)), far_advance(payload, *at),
                       n);
    }
    *at = static_cast<uint16_t>(*at + n);
    *pos += count;
    return n == count;
}

#endif
