/*
 * Moves the offset's whole paragraphs into the segment: 1234h:0056h becomes 1239h:0006h.
 */
#include "segment_offset.h"

SegOff normalize_far_ptr(uint16_t offset, uint16_t segment) {
    SegOff p;
    p.offset = static_cast<uint16_t>(offset & 0x0F);
    p.segment = static_cast<uint16_t>(segment + (offset >> 4));
    return p;
}
