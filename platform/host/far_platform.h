// Far memory on the host: a plain pointer into the program's memory or the virtual PC's
// video memory. Nothing needs normalising here.
#ifndef KARVELO_HOST_FAR_PLATFORM_H
#define KARVELO_HOST_FAR_PLATFORM_H

#include <stdint.h>
#include <string.h>

typedef uint8_t* FarPtr;

// The virtual PC's 64 KiB of VGA memory, A000:0000-FFFF.
extern uint8_t vpc_video_memory[65536];

inline FarPtr far_null() { return nullptr; }
inline bool far_is_null(FarPtr p) { return p == nullptr; }
inline FarPtr far_from_near(const void* p) { return static_cast<FarPtr>(const_cast<void*>(p)); }
inline FarPtr far_video_memory() { return vpc_video_memory; }
inline FarPtr far_advance(FarPtr p, uint16_t n) { return p + n; }

inline uint8_t far_read8(FarPtr p, uint16_t i) { return p[i]; }
inline void far_write8(FarPtr p, uint16_t i, uint8_t v) { p[i] = v; }

inline void far_copy_bytes(FarPtr dst, FarPtr src, uint16_t count) { memmove(dst, src, count); }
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
inline void far_copy_to_near(void* dst, FarPtr src, uint16_t count) { memcpy(dst, src, count); }

// A walk: reads from one block and writes to another through offsets from each block's
// start, advanced as the string instructions advance them on DOS.
struct FarWalk {
    uint8_t* source;
    uint8_t* dest;
};

inline FarWalk far_walk_begin(FarPtr source, FarPtr dest) { return FarWalk{source, dest}; }
inline void far_walk_end() {}
inline uint16_t far_walk_source_first(const FarWalk&) { return 0; }
inline uint16_t far_walk_dest_first(const FarWalk&) { return 0; }

inline uint8_t far_walk_read8(const FarWalk& w, uint16_t* at) { return w.source[(*at)++]; }
inline void far_walk_fill(const FarWalk& w, uint16_t* to, uint8_t value, uint16_t count) {
    memset(w.dest + *to, value, count);
    *to = static_cast<uint16_t>(*to + count);
}
inline void far_walk_copy(const FarWalk& w, uint16_t* to, uint16_t* from, uint16_t count) {
    memmove(w.dest + *to, w.source + *from, count);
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

#endif
