// Real-mode addresses as numbers: the arithmetic of segment:offset pairs, the same on every
// machine.
#ifndef KARVELO_PC_SEGMENT_OFFSET_H
#define KARVELO_PC_SEGMENT_OFFSET_H

#include <stdint.h>

// A segment:offset pair as numbers; the linear address is segment * 16 + offset.
struct SegOff {
    uint16_t offset;
    uint16_t segment;
};

// The same address with an offset from 0 to 15, so that up to 65,520 bytes after it
// stay inside the segment.
SegOff normalize_far_ptr(uint16_t offset, uint16_t segment);

#endif
