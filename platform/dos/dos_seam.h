// The seam's inline primitives on a real-mode PC (pc/platform.h includes this header and
// checks them). Far memory: segment:offset pairs, reached through FS for single bytes
// and through DS:SI / ES:DI string instructions for blocks. Offsets wrap inside their
// segment, as 16-bit addressing does. Moves run forwards (CLD); nothing moves overlapping
// blocks, so no backward move is kept. DS and ES are put back after each block: the
// compiler's own code takes both to be the program's segment.
#ifndef KARVELO_DOS_DOS_SEAM_H
#define KARVELO_DOS_DOS_SEAM_H

#include <stdint.h>

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};
static_assert(sizeof(FarPtr) == 4);

inline FarPtr far_null() {
    return FarPtr{0, 0};
}
inline bool far_is_null(FarPtr p) {
    return p.segment == 0 && p.offset == 0;
}

inline FarPtr far_from_near(const void* p) {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), ds};
}

inline FarPtr far_video_memory() {
    return FarPtr{0, 0xA000};
}

// Stepped on with the offset kept below 16, so that the next 65,520 bytes stay in one segment.
inline FarPtr far_advance(FarPtr p, uint16_t n) {
    const uint32_t offset = static_cast<uint32_t>(p.offset) + n;
    return FarPtr{static_cast<uint16_t>(offset & 0x0F),
                  static_cast<uint16_t>(p.segment + (offset >> 4))};
}

inline uint8_t far_read8(FarPtr p, uint16_t i) {
    uint8_t value;
    const uint32_t offset = static_cast<uint16_t>(p.offset + i);
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(p.segment), "r"(offset)
                 : "memory");
    return value;
}

inline void far_write8(FarPtr p, uint16_t i, uint8_t value) {
    const uint32_t offset = static_cast<uint16_t>(p.offset + i);
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(p.segment), "r"(offset), "q"(value)
                 : "memory");
}

inline void far_copy_words(FarPtr dst, FarPtr src, uint16_t words) {
    uint32_t si = src.offset, di = dst.offset, cx = words;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\t"
        "movw %w3, %%ds\n\tmovw %w4, %%es\n\t"
        "cld\n\trep movsw\n\t"
        "popw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(src.segment), "r"(dst.segment)
        : "memory", "cc");
}

inline void far_fill_words(FarPtr dst, uint16_t value, uint16_t words) {
    uint32_t di = dst.offset, cx = words;
    asm volatile(
        "pushw %%es\n\tmovw %w3, %%es\n\t"
        "cld\n\trep stosw\n\t"
        "popw %%es"
        : "+D"(di), "+c"(cx)
        : "a"(value), "r"(dst.segment)
        : "memory", "cc");
}

// A walk: FS holds the source's segment and ES the destination's from far_walk_begin to
// far_walk_end, so that each access in between is one string instruction on a 16-bit
// offset. The decoders' loops make no string instructions of their own there, so nothing
// else sees ES changed; nothing else uses FS while a walk lasts.
struct FarWalk {
    uint16_t source;
    uint16_t dest;
};

// Both blocks are normalised first, so that each reaches 65,520 bytes into its segment
// whatever offset it came with.
inline FarWalk far_walk_begin(FarPtr source, FarPtr dest) {
    source = far_advance(source, 0);
    dest = far_advance(dest, 0);
    asm volatile("movw %0, %%fs\n\tmovw %1, %%es\n\tcld"
                 :
                 : "rm"(source.segment), "rm"(dest.segment)
                 : "memory", "cc");
    return FarWalk{source.offset, dest.offset};
}

inline void far_walk_end() {
    asm volatile("pushw %%ds\n\tpopw %%es" : : : "memory");
}

inline uint16_t far_walk_source_first(const FarWalk& w) {
    return w.source;
}
inline uint16_t far_walk_dest_first(const FarWalk& w) {
    return w.dest;
}

inline uint8_t far_walk_read8(const FarWalk&, uint16_t* at) {
    uint8_t value;
    uint16_t si = *at;
    asm volatile("lodsb %%fs:(%%si), %%al" : "=a"(value), "+S"(si));
    *at = si;
    return value;
}

inline void far_walk_fill(const FarWalk&, uint16_t* to, uint8_t value, uint16_t count) {
    uint16_t di = *to;
    asm volatile("rep stosb %%al, %%es:(%%di)" : "+D"(di), "+c"(count) : "a"(value) : "memory");
    *to = di;
}

inline void far_walk_copy(const FarWalk&, uint16_t* to, uint16_t* from, uint16_t count) {
    uint16_t di = *to, si = *from;
    asm volatile("rep movsb %%fs:(%%si), %%es:(%%di)"
                 : "+D"(di), "+S"(si), "+c"(count)
                 :
                 : "memory");
    *to = di;
    *from = si;
}

inline void far_walk_out(const FarWalk&, uint16_t port, uint16_t* from, uint16_t count) {
    uint16_t si = *from;
    asm volatile("rep outsb %%fs:(%%si), %%dx" : "+S"(si), "+c"(count) : "d"(port) : "memory");
    *from = si;
}

// What the program tells a real PC about its waits: nothing. The BIOS's timer goes on
// ticking underneath a busy poll, and the program keeps polling as it always has.
inline void fine_wait_hint(int32_t) {}

#endif
