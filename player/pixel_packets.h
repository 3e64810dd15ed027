// The pixel writes shared by the line decoders (LC and BRUN): a run or a literal put onto the
// picture during a walk, cut at the payload's end and at the picture's.
//
// Offsets are the walk's 16-bit ones: `*at` and `end` in the payload, `*to` and
// `picture_end` in the picture, with `*at <= end` and `*to <= picture_end` throughout.
#ifndef KARVELO_PLAYER_PIXEL_PACKETS_H
#define KARVELO_PLAYER_PIXEL_PACKETS_H

#include <stdint.h>

#include "platform.h"
#include "fli.h"

// The offset just past `size` bytes from `first`. A block reaching its segment's end (only
// one of more than 65,520 bytes can) loses its last byte rather than wrapping to an end
// before its start.
inline uint16_t block_end(uint16_t first, uint16_t size) {
    const uint16_t end = static_cast<uint16_t>(first + size);
    return end < first ? 0xFFFF : end;
}

// `value` `count` times at `*to`; false when the picture ended first.
inline bool put_run(const FarWalk& w, uint16_t* to, uint16_t picture_end, uint8_t value,
                    uint16_t count) {
    const uint16_t room = static_cast<uint16_t>(picture_end - *to);
    if (count > room) {
        far_walk_fill(w, to, value, room);
        return false;
    }
    far_walk_fill(w, to, value, count);
    return true;
}

// `count` bytes from the payload at `*at` to `*to`; false when the payload or the picture
// ended first.
inline bool put_literal(const FarWalk& w, uint16_t* at, uint16_t end, uint16_t* to,
                        uint16_t picture_end, uint16_t count) {
    const uint16_t left = static_cast<uint16_t>(end - *at);
    const uint16_t room = static_cast<uint16_t>(picture_end - *to);
    uint16_t n = count <= left ? count : left;
    if (n > room) n = room;
    far_walk_copy(w, to, at, n);
    return n == count;
}

#endif
