// LC payloads: line-by-line changes against the picture already on screen.
#include "decoders.h"
#include "fli.h"
#include "packet_loops.h"
#include "pixel_packets.h"

namespace {

uint16_t read_word(const FarWalk& w, uint16_t* at) {
    const uint8_t low = far_walk_read8(w, at);
    return static_cast<uint16_t>(low | (far_walk_read8(w, at) << 8));
}

// One line with every bound checked, from its packet count at l->at: false when the chunk's
// decoding ends in it.
bool checked_line(const FarWalk& w, LineWalk* l) {
    uint16_t at = l->at;
    // Every packet takes three bytes at least before it writes anything (skip, size, and a
    // run's value or a literal's first pixel); with fewer left nothing more can be written.
    const uint16_t last = static_cast<uint16_t>(l->end - 2);
    uint16_t to = l->line;
    for (uint8_t packets = far_walk_read8(w, &at); packets != 0; --packets) {
        if (at >= last) return false;
        // A skip past the picture leaves nothing but empty packets to come; holding the
        // position at its end keeps it from wrapping back in.
        to = static_cast<uint16_t>(to + far_walk_read8(w, &at));
        if (to > l->picture_end) to = l->picture_end;
        const uint8_t count = far_walk_read8(w, &at);
        if (count < 0x80) {
            if (!put_literal(w, &at, l->end, &to, l->picture_end, count)) return false;
        } else {
            const uint8_t value = far_walk_read8(w, &at);
            const uint16_t n = static_cast<uint16_t>(0x100 - count);
            if (!put_run(w, &to, l->picture_end, value, n)) return false;
        }
    }
    l->at = at;
    return true;
}

void delta_lines(const FarWalk& w, uint16_t size) {
    if (size < 4) return;
    LineWalk l;
    l.at = far_walk_source_first(w);
    l.end = block_end(l.at, size);
    const uint16_t first = read_word(w, &l.at);
    uint16_t lines = read_word(w, &l.at);
    // A line at or below the picture's end could only write past it; so could nothing above.
    if (first >= SCREEN_HEIGHT) return;
    if (lines > SCREEN_HEIGHT - first) lines = static_cast<uint16_t>(SCREEN_HEIGHT - first);
    const uint16_t picture = far_walk_dest_first(w);
    l.picture_end = block_end(picture, SCREEN_BYTES);
    l.line = static_cast<uint16_t>(picture + first * SCREEN_WIDTH);
    l.stride = SCREEN_WIDTH;
    l.lines = lines;
    for (;;) {
        // The lines that stay inside go unchecked; the walk stops before one that may not.
        lc_line_loop(w, &l);
        if (l.lines == 0 || l.at == l.end || !checked_line(w, &l)) return;
        l.line = static_cast<uint16_t>(l.line + SCREEN_WIDTH);
        --l.lines;
    }
}

}  // namespace

void decode_lc(FarPtr payload, uint16_t size, FarPtr pixels) {
    const FarWalk w = far_walk_begin(payload, pixels);
    delta_lines(w, size);
    far_walk_end();
}
