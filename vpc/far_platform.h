// Far memory on the host: a plain pointer into the program's memory or the virtual PC's
// video memory. Nothing needs normalising here.
#ifndef KARVELO_VPC_FAR_PLATFORM_H
#define KARVELO_VPC_FAR_PLATFORM_H

#include <stdint.h>
#include <string.h>

typedef uint8_t* FarPtr;

// The virtual PC's 64 KiB of VGA memory, A000:0000-FFFF.
extern uint8_t vpc_video_memory[65536];

inline FarPtr far_null() {
    return nullptr;
}
inline bool far_is_null(FarPtr p) {
    return p == nullptr;
}
inline FarPtr far_from_near(const void* p) {
    return static_cast<FarPtr>(const_cast<void*>(p));
}
inline FarPtr far_video_memory() {
    return vpc_video_memory;
}
inline FarPtr far_advance(FarPtr p, uint16_t n) {
    return p + n;
}

inline uint8_t far_read8(FarPtr p, uint16_t i) {
    return p[i];
}
inline void far_write8(FarPtr p, uint16_t i, uint8_t v) {
    p[i] = v;
}

inline void far_copy_bytes(FarPtr dst, FarPtr src, uint16_t count) {
    memmove(dst, src, count);
}
inline void far_fill_bytes(FarPtr dst, uint8_t value, uint16_t count) {
    memset(dst, value, count);
}
inline void far_copy_words(FarPtr dst, FarPtr src, uint16_t words) {
    memmove(dst, src, 2u * words);
}
inline void far_fill_words(FarPtr dst, uint16_t value, uint16_t words) {
    const uint8_t low = static_cast<uint8_t>(value);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    // The common fill, BLACK's zero words, goes at memset's speed.
    if (low == high) {
        memset(dst, low, 2u * words);
        return;
    }
    for (uint32_t i = 0; i < words; ++i) {
        dst[2 * i] = low;
        dst[2 * i + 1] = high;
    }
}
inline void far_copy_to_near(void* dst, FarPtr src, uint16_t count) {
    memcpy(dst, src, count);
}

// Moves of runs and literals without a call: 16, 8, 4 or single bytes at a time, the last
// store overlapping the one before rather than stepping past the block's `count` bytes.
// Runs and literals are at most 128 bytes; a longer move (COLOR's) goes to memcpy.
inline void small_fill(uint8_t* dst, uint8_t value, uint32_t count) {
    if (count >= 16) {
        uint8_t v[16];
        memset(v, value, 16);
        for (uint32_t i = 0; i + 16 < count; i += 16) memcpy(dst + i, v, 16);
        memcpy(dst + count - 16, v, 16);
    } else if (count >= 4) {
        const uint64_t v = 0x0101010101010101ull * value;
        if (count >= 8) {
            memcpy(dst, &v, 8);
            memcpy(dst + count - 8, &v, 8);
        } else {
            memcpy(dst, &v, 4);
            memcpy(dst + count - 4, &v, 4);
        }
    } else if (count != 0) {
        dst[0] = dst[count >> 1] = dst[count - 1] = value;
    }
}

inline void small_copy(uint8_t* dst, const uint8_t* src, uint32_t count) {
    if (count > 128) {
        memcpy(dst, src, count);
    } else if (count >= 16) {
        // The walk's blocks do not overlap: each 16-byte piece may go as it is read.
        uint8_t last[16];
        memcpy(last, src + count - 16, 16);
        for (uint32_t i = 0; i + 16 < count; i += 16) memcpy(dst + i, src + i, 16);
        memcpy(dst + count - 16, last, 16);
    } else if (count >= 4) {
        if (count >= 8) {
            uint64_t a, b;
            memcpy(&a, src, 8);
            memcpy(&b, src + count - 8, 8);
            memcpy(dst, &a, 8);
            memcpy(dst + count - 8, &b, 8);
        } else {
            uint32_t a, b;
            memcpy(&a, src, 4);
            memcpy(&b, src + count - 4, 4);
            memcpy(dst, &a, 4);
            memcpy(dst + count - 4, &b, 4);
        }
    } else if (count != 0) {
        const uint8_t a = src[0], b = src[count >> 1], c = src[count - 1];
        dst[0] = a;
        dst[count >> 1] = b;
        dst[count - 1] = c;
    }
}

// A walk: reads from one block and writes to another through offsets from each block's
// start, advanced as the string instructions advance them on DOS.
struct FarWalk {
    uint8_t* source;
    uint8_t* dest;
};

inline FarWalk far_walk_begin(FarPtr source, FarPtr dest) {
    return FarWalk{source, dest};
}
inline void far_walk_end() {}
inline uint16_t far_walk_source_first(const FarWalk&) {
    return 0;
}
inline uint16_t far_walk_dest_first(const FarWalk&) {
    return 0;
}

inline uint8_t far_walk_read8(const FarWalk& w, uint16_t* at) {
    return w.source[(*at)++];
}
inline void far_walk_fill(const FarWalk& w, uint16_t* to, uint8_t value, uint16_t count) {
    small_fill(w.dest + *to, value, count);
    *to = static_cast<uint16_t>(*to + count);
}
inline void far_walk_copy(const FarWalk& w, uint16_t* to, uint16_t* from, uint16_t count) {
    small_copy(w.dest + *to, w.source + *from, count);
    *to = static_cast<uint16_t>(*to + count);
    *from = static_cast<uint16_t>(*from + count);
}
// The virtual PC's port output (pc/platform.h), named again so that this header stands alone.
void port_out(uint16_t port, uint8_t value);
inline void far_walk_out(const FarWalk& w, uint16_t port, uint16_t* from, uint16_t count) {
    const uint8_t* p = w.source + *from;
    *from = static_cast<uint16_t>(*from + count);
    for (const uint8_t* end = p + count; p != end; ++p) port_out(port, *p);
}

// The line walks (far_memory.h).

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

inline void far_walk_brun_lines(const FarWalk& w, LineWalk* l) {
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

inline void far_walk_lc_lines(const FarWalk& w, LineWalk* l) {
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

// Here the shared decoders are the platform's road: the chunk walk takes none.
struct ChunkWalk;
inline void far_walk_chunks(ChunkWalk*) {}

#endif
