// The packet loops: the chunk decoders' inner loops, in C++ on a hosted machine
// (packet_loops_hosted.h) and in assembly on DOS (packet_loops_dos_lines.S,
// packet_loops_dos_chunks.S), the build choosing one with KARVELO_MACHINE_DOS.
//
// The line decoders' inner loops, at each machine's own floor (on DOS, hand-written string
// loops), inside a walk (pc/platform.h):
//
//   void brun_line_loop(const FarWalk& w, LineWalk* l);
//   void lc_line_loop(const FarWalk& w, LineWalk* l);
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
// A frame's chunks may go through a loop of the machine's own first:
//
//   void chunk_loop(ChunkWalk* c);
//
// It decodes chunks from c->data + c->at, as decode_chunks would, for as long as it takes
// each whole, with the walk its own: a chunk inside the frame (c->left bytes from c->at) and of a
// size that finds the next, COLOR into c->colour_map (and the DAC first when c->show), BRUN of
// c->lines lines, LC, BLACK and COPY into c->pixels, other types stepped over. It stops before a
// chunk it does not take, which may be any, and before a BRUN or LC chunk one of whose lines
// may not stay inside, having perhaps written part of it: decoding that chunk again writes
// the same. c->at, c->left and c->chunks are left on the chunk it stopped before.
#ifndef KARVELO_PLAYER_PACKET_LOOPS_H
#define KARVELO_PLAYER_PACKET_LOOPS_H

#include <stddef.h>
#include <stdint.h>

#include "platform.h"

struct LineWalk {
    uint16_t at;           // payload offset
    uint16_t line;         // picture offset of the line's first pixel
    uint16_t end;          // payload offset just past its last byte
    uint16_t picture_end;  // picture offset just past its last pixel
    uint16_t stride;       // bytes from one line to the next
    uint16_t lines;        // lines left, at most 255
};
// The DOS loops reach these fields by offset.
static_assert(offsetof(LineWalk, at) == 0 && offsetof(LineWalk, line) == 2 &&
              offsetof(LineWalk, end) == 4 && offsetof(LineWalk, picture_end) == 6 &&
              offsetof(LineWalk, stride) == 8 && offsetof(LineWalk, lines) == 10);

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
// The DOS loop reaches these fields by offset, after three 4-byte far pointers.
static_assert(offsetof(ChunkWalk, at) == 3 * sizeof(FarPtr) &&
              offsetof(ChunkWalk, left) == offsetof(ChunkWalk, at) + 2 &&
              offsetof(ChunkWalk, chunks) == offsetof(ChunkWalk, at) + 4 &&
              offsetof(ChunkWalk, lines) == offsetof(ChunkWalk, at) + 6 &&
              offsetof(ChunkWalk, show) == offsetof(ChunkWalk, at) + 8);

#ifdef KARVELO_MACHINE_DOS

// Hand-written in packet_loops_dos_lines.S and packet_loops_dos_chunks.S. The line loops keep FS,
// ES and the direction flag as the walk set them.
extern "C" void dos_brun_lines(LineWalk* l);
extern "C" void dos_lc_lines(LineWalk* l);
extern "C" void dos_walk_chunks(ChunkWalk* c);

inline void brun_line_loop(const FarWalk&, LineWalk* l) {
    dos_brun_lines(l);
}
inline void lc_line_loop(const FarWalk&, LineWalk* l) {
    dos_lc_lines(l);
}
inline void chunk_loop(ChunkWalk* c) {
    dos_walk_chunks(c);
}

#else

#include "packet_loops_hosted.h"

#endif

#endif
