// The seam's inline primitives on a hosted machine (pc/platform.h includes this header and
// checks them): far memory as a plain pointer into the program's memory or the virtual PC's
// video memory, so that nothing needs normalising, and the wait hint, which the virtual PC
// keeps (vpc_wait.cpp).
#ifndef KARVELO_VPC_VPC_SEAM_H
#define KARVELO_VPC_VPC_SEAM_H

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

inline void far_copy_words(FarPtr dst, FarPtr src, uint16_t words) {
    memmove(dst, src, 2u * words);
}
inline void far_fill_words(FarPtr dst, uint16_t value, uint16_t words) {
    const uint8_t low = static_cast<uint8_t>(value);
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    // The common fill, zero words, goes at memset's speed.
    if (low == high) {
        memset(dst, low, 2u * words);
        return;
    }
    for (uint32_t i = 0; i < words; ++i) {
        dst[2 * i] = low;
        dst[2 * i + 1] = high;
    }
}

// Short fills and copies without a call: 16, 8, 4 or single bytes at a time, the last store
// overlapping the one before rather than stepping past the block's `count` bytes. A copy of
// more than 128 bytes goes to memcpy.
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
inline void far_walk_out(const FarWalk& w, uint16_t port, uint16_t* from, uint16_t count) {
    const uint8_t* p = w.source + *from;
    *from = static_cast<uint16_t>(*from + count);
    for (const uint8_t* end = p + count; p != end; ++p) port_out(port, *p);
}

// Noted by the virtual PC, which may sleep through the wait that follows.
void fine_wait_hint(int32_t target);

#endif
