// Far memory: memory that may lie outside the program's own segment (the VGA frame buffer,
// heap blocks). On DOS a FarPtr is a segment:offset pair walked with segment registers and
// string instructions; on the host it is a plain pointer. The platform's far_platform.h
// supplies FarPtr and these inline operations:
//
//   FarPtr far_null();                       bool far_is_null(FarPtr p);
//   FarPtr far_from_near(const void* p);     the program's own data as a far pointer
//   FarPtr far_video_memory();               the mode 13h frame buffer, A000:0000
//   FarPtr far_advance(FarPtr p, uint16_t n) p + n, normalised on DOS
//   uint8_t far_read8(FarPtr p, uint16_t i); void far_write8(FarPtr p, uint16_t i, uint8_t v);
//   void far_copy_bytes(FarPtr dst, FarPtr src, uint16_t count);     forward byte move
//   void far_fill_bytes(FarPtr dst, uint8_t value, uint16_t count);
//   void far_copy_words(FarPtr dst, FarPtr src, uint16_t words);
//   void far_fill_words(FarPtr dst, uint16_t value, uint16_t words);
//   void far_copy_to_near(void* dst, FarPtr src, uint16_t count);
//
// A block handled through one FarPtr never spans more than 65,535 bytes from it.
//
// The decoders' inner loops walk one source block and one destination block per chunk.
// Between far_walk_begin and far_walk_end each block's segment stays loaded, so that an
// access costs only a 16-bit offset; offsets start at far_walk_source_first/dest_first and
// move on as the string instructions move them. Nothing but these and port_out is used
// while a walk lasts:
//
//   FarWalk far_walk_begin(FarPtr source, FarPtr dest);   void far_walk_end();
//   uint16_t far_walk_source_first(const FarWalk& w);     offset of the source's first byte
//   uint16_t far_walk_dest_first(const FarWalk& w);       offset of the destination's
//   uint8_t far_walk_read8(const FarWalk& w, uint16_t* at);                     *at moves on
//   void far_walk_fill(const FarWalk& w, uint16_t* to, uint8_t value, uint16_t count);
//   void far_walk_copy(const FarWalk& w, uint16_t* to, uint16_t* from, uint16_t count);
//   void far_walk_out(const FarWalk& w, uint16_t port, uint16_t* from, uint16_t count);
//
// Fills and copies write the destination, reads and outputs take the source; a walk's two
// blocks do not overlap.
#ifndef KARVELO_PC_FAR_MEMORY_H
#define KARVELO_PC_FAR_MEMORY_H

#include <stdint.h>

// A segment:offset pair as numbers; the linear address is segment * 16 + offset.
struct SegOff {
    uint16_t offset;
    uint16_t segment;
};

// The same address with an offset from 0 to 15, so that up to 65,520 bytes after it
// stay inside the segment.
SegOff normalize_far_ptr(uint16_t offset, uint16_t segment);

#include "far_platform.h"

#endif
