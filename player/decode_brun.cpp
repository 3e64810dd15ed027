// BRUN payloads: a whole picture in runs and literals, line by line.
#include "decoders.h"
#include "fli.h"
#include "pixel_packets.h"

namespace {

// The most one packet can take: a literal's size byte and its 128 pixels.
const uint16_t PACKET_BYTES_MOST = 129;
const uint16_t PACKET_PIXELS_MOST = 128;

// A line whose packets cannot reach the payload's end or the picture's: no bound to check.
// Gives the payload offset after the line. Kept out of line so that the offsets get the
// registers the string instructions take.
__attribute__((noinline)) uint16_t line_inside(const FarWalk& w, uint16_t at, uint16_t to,
                                               uint8_t packets) {
    do {
        const uint8_t count = far_walk_read8(w, &at);
        if (count < 0x80) {
            far_walk_fill(w, &to, far_walk_read8(w, &at), count);
        } else {
            far_walk_copy(w, &to, &at, static_cast<uint16_t>(0x100 - count));
        }
    } while (--packets != 0);
    return at;
}

void brun_lines(const FarWalk& w, uint16_t size, uint16_t lines) {
    // Every packet takes two bytes at least before it writes anything (a run's value, a
    // literal's first pixel); with fewer left nothing more can be written.
    if (size < 2) return;
    uint16_t at = far_walk_source_first(w);
    const uint16_t end = block_end(at, size);
    const uint16_t last = static_cast<uint16_t>(end - 1);
    uint16_t line = far_walk_dest_first(w);
    const uint16_t picture_end = block_end(line, SCREEN_BYTES);
    // Below the picture every packet but an empty one would write past it.
    if (lines > SCREEN_HEIGHT) lines = SCREEN_HEIGHT;
    for (; lines != 0; --lines, line = static_cast<uint16_t>(line + SCREEN_WIDTH)) {
        if (at == end) return;
        uint8_t packets = far_walk_read8(w, &at);
        if (packets == 0) continue;
        if (packets * PACKET_BYTES_MOST <= end - at &&
            packets * PACKET_PIXELS_MOST <= picture_end - line) {
            at = line_inside(w, at, line, packets);
            continue;
        }
        uint16_t to = line;
        for (; packets != 0; --packets) {
            if (at >= last) return;
            const uint8_t count = far_walk_read8(w, &at);
            if (count < 0x80) {
                const uint8_t value = far_walk_read8(w, &at);
                if (!put_run(w, &to, picture_end, value, count)) return;
            } else {
                const uint16_t n = static_cast<uint16_t>(0x100 - count);
                if (!put_literal(w, &at, end, &to, picture_end, n)) return;
            }
        }
    }
}

}  // namespace

void decode_brun(FarPtr payload, uint16_t size, FarPtr pixels, uint16_t lines) {
    const FarWalk w = far_walk_begin(payload, pixels);
    brun_lines(w, size, lines);
    far_walk_end();
}
