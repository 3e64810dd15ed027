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
//
// A frame's chunks may go the platform's own road first:
//
//   void far_walk_chunks(ChunkWalk* c);
//
// It decodes chunks from c->data + c->at, as decode_chunks would, for as long as it takes
// each whole: a chunk inside the frame (c->left bytes from c->at) and of a size that finds
// the next, COLOR into c->colour_map (and the DAC first when c->show), BRUN of c->lines
// lines, LC, BLACK and COPY into c->pixels, other types stepped over. It stops before a
// chunk it does not take, which may be any, and before a BRUN or LC chunk one of whose lines
// may not stay inside, having perhaps written part of it: decoding that chunk again writes
// the same. c->at, c->left and c->chunks are left on the chunk it stopped before.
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

struct ChunkWalk {
    FarPtr data;        // the frame's chunks
    FarPtr pixels;      // the picture
    FarPtr colour_map;  // 768 bytes
    uint16_t at;        // offset of the next chunk from data
    uint16_t left;      // bytes of the frame from there
    int16_t chunks;     // chunks left
    uint16_t lines;     // a BRUN chunk's lines
    int16_t show;       // nonzero: COLOR into the DAC too
};
// The DOS walk reaches these fields by offset, after three 4-byte far pointers.
static_assert(offsetof(ChunkWalk, at) == 3 * sizeof(FarPtr) &&
              offsetof(ChunkWalk, left) == offsetof(ChunkWalk, at) + 2 &&
              offsetof(ChunkWalk, chunks) == offsetof(ChunkWalk, at) + 4 &&
              offsetof(ChunkWalk, lines) == offsetof(ChunkWalk, at) + 6 &&
              offsetof(ChunkWalk, show) == offsetof(ChunkWalk, at) + 8);

#endif
