// BRUN payloads: a whole picture in runs and literals, line by line.
#include "decoders.h"
#include "fli.h"
#include "packet_loops.h"
#include "pixel_packets.h"

namespace {

// One line with every bound checked, from its packet count at l->at: false when the chunk's
// decoding ends in it.
bool checked_line(const FarWalk& w, LineWalk* l) {
    uint16_t at = l->at;
    // Every packet takes two bytes at least before it writes anything (a run's value, a
    // literal's first pixel); with fewer left nothing more can be written.
    const uint16_t last = static_cast<uint16_t>(l->end - 1);
    uint16_t to = l->line;
    for (uint8_t packets = far_walk_read8(w, &at); packets != 0; --packets) {
        if (at >= last) return false;
        const uint8_t count = far_walk_read8(w, &at);
        if (count < 0x80) {
            const uint8_t value = far_walk_read8(w, &at);
            if (!put_run(w, &to, l->picture_end, value, count)) return false;
        } else {
            const uint16_t n = static_cast<uint16_t>(0x100 - count);
            if (!put_literal(w, &at, l->end, &to, l->picture_end, n)) return false;
        }
    }
    l->at = at;
    return true;
}

void brun_lines(const FarWalk& w, uint16_t size, uint16_t lines) {
    if (size < 2) return;
    LineWalk l;
    l.at = far_walk_source_first(w);
    l.end = block_end(l.at, size);
    l.line = far_walk_dest_first(w);
    l.picture_end = block_end(l.line, SCREEN_BYTES);
    l.stride = SCREEN_WIDTH;
    // Below the picture every packet but an empty one would write past it.
    l.lines = lines < SCREEN_HEIGHT ? lines : SCREEN_HEIGHT;
    for (;;) {
        // The lines that stay inside go unchecked; the walk stops before one that may not.
        brun_line_loop(w, &l);
        if (l.lines == 0 || l.at == l.end || !checked_line(w, &l)) return;
        l.line = static_cast<uint16_t>(l.line + SCREEN_WIDTH);
        --l.lines;
    }
}

}  // namespace

void decode_brun(FarPtr payload, uint16_t size, FarPtr pixels, uint16_t lines) {
    const FarWalk w = far_walk_begin(payload, pixels);
    brun_lines(w, size, lines);
    far_walk_end();
}
