// The packet loops (packet_loops.h) in C++, for a machine whose far pointers are plain
// pointers: every hosted one. The DOS build takes packet_loops_dos_lines.S and
// packet_loops_dos_chunks.S instead.
#ifndef KARVELO_PLAYER_PACKET_LOOPS_HOSTED_H
#define KARVELO_PLAYER_PACKET_LOOPS_HOSTED_H

#include <stdint.h>

#include "platform.h"

// Whether a line's `packets` stay inside, by walking them as the checked decoding would
// without writing: each starts with `least` bytes left and keeps its bytes before `end`,
// and the pixels stay within `room`. `lc` packets lead with a skip and have their run and
// literal the other way round.
inline bool line_stays_inside(const uint8_t* src, uint16_t at, uint16_t end, uint8_t packets,
                              uint32_t room, bool lc) {
    uint32_t pixels = 0;
    do {
        if (end - at < (lc ? 3 : 2)) return false;
        if (lc) pixels += src[at++];
        const uint8_t count = src[at++];
        const bool literal = lc ? count < 0x80 : count >= 0x80;
        const uint32_t n = count < 0x80 ? count : 0x100u - count;
        if (literal) {
            if (n > static_cast<uint32_t>(end - at)) return false;
            at = static_cast<uint16_t>(at + n);
        } else {
            ++at;
        }
        pixels += n;
        if (pixels > room) return false;
    } while (--packets != 0);
    return true;
}

// Lines while each stays inside; `decode_line(src, to, packets)` decodes one and gives the
// payload bytes it took. One packet takes 129 bytes at most and writes `pixels_most`.
template <typename DecodeLine>
inline void walk_lines(const FarWalk& w, LineWalk* l, bool lc, uint32_t pixels_most,
                       DecodeLine decode_line) {
    uint16_t at = l->at, line = l->line, lines = l->lines;
    const uint16_t end = l->end;
    for (; lines != 0; --lines, line = static_cast<uint16_t>(line + l->stride)) {
        if (at == end) break;
        const uint8_t packets = w.source[at];
        if (packets != 0) {
            const uint16_t first = static_cast<uint16_t>(at + 1);
            const uint32_t room = static_cast<uint16_t>(l->picture_end - line);
            const bool inside = packets * 129u <= static_cast<uint32_t>(end - first) &&
                                packets * pixels_most <= room;
            if (!inside && !line_stays_inside(w.source, first, end, packets, room, lc)) break;
            at = static_cast<uint16_t>(first +
                                       decode_line(w.source + first, w.dest + line, packets));
        } else {
            ++at;
        }
    }
    l->at = at;
    l->line = line;
    l->lines = lines;
}

inline void brun_line_loop(const FarWalk& w, LineWalk* l) {
    walk_lines(w, l, false, 128, [](const uint8_t* src, uint8_t* to, uint8_t packets) {
        const uint8_t* p = src;
        do {
            const uint8_t count = *p++;
            if (count < 0x80) {
                small_fill(to, *p++, count);
                to += count;
            } else {
                const uint32_t n = 0x100u - count;
                small_copy(to, p, n);
                to += n;
                p += n;
            }
        } while (--packets != 0);
        return static_cast<uint16_t>(p - src);
    });
}

inline void lc_line_loop(const FarWalk& w, LineWalk* l) {
    walk_lines(w, l, true, 255 + 128, [](const uint8_t* src, uint8_t* to, uint8_t packets) {
        const uint8_t* p = src;
        do {
            to += *p++;
            const uint8_t count = *p++;
            if (count < 0x80) {
                small_copy(to, p, count);
                to += count;
                p += count;
            } else {
                const uint32_t n = 0x100u - count;
                small_fill(to, *p++, n);
                to += n;
            }
        } while (--packets != 0);
        return static_cast<uint16_t>(p - src);
    });
}

// Here the checked decoders are as quick as a loop of their own would be: the chunk loop
// takes none.
inline void chunk_loop(ChunkWalk*) {}

#endif
