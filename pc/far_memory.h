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
//
// The line decoders' inner loops are the platform's too, so that each machine runs them at
// its own floor (on DOS, hand-written string loops):
//
//   void far_walk_brun_lines(const FarWalk& w, LineWalk* l);
//   void far_walk_lc_lines(const FarWalk& w, LineWalk* l);
//
// Each decodes lines of packets (BRUN: count, then a run n < 80h of the next byte or a
// literal of 100h - n bytes; LC: skip, count, then a literal n < 80h or a run of 100h - n)
// from l->at, the line at l->line first, each l->stride bytes after the one before, for as
// long as a line is shown to stay inside: every packet with its bytes before l->end and
// starting as far before it as the checked decoding asks (2 bytes for BRUN, 3 for LC), and
// the line's pixels before l->picture_end. A line of no packets is stepped over. It stops
// when l->lines reaches 0, when l->at reaches l->end, or at a line it cannot show stays
// inside, l->at on that line's packet count, for the caller to decode that line with every
// bound checked. It may have written that line's first packets already: the checked
// decoding writes them again, the same.
#ifndef KARVELO_PC_FAR_MEMORY_H
#define KARVELO_PC_FAR_MEMORY_H

#include <stddef.h>
#include <stdint.h>

struct LineWalk {
    uint16_t at;           // payload offset
    uint16_t line;         // picture offset of the line's first pixel
    uint16_t end;          // payload offset just past its last byte
    uint16_t picture_end;  // picture offset just past its last pixel
    uint16_t stride;       // bytes from one line to the next
    uint16_t lines;        // lines left, at most 255
};
// The DOS walks reach these fields by offset.
static_assert(offsetof(LineWalk, at) == 0 && offsetof(LineWalk, line) == 2 &&
              offsetof(LineWalk, end) == 4 && offsetof(LineWalk, picture_end) == 6 &&
              offsetof(LineWalk, stride) == 8 && offsetof(LineWalk, lines) == 10);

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
