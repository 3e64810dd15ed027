// LC payloads: line-by-line changes against the picture already on screen.
#include "decoders.h"
#include "fli.h"
#include "pixel_packets.h"

namespace {

// The most one packet can take: skip, size and 127 literal pixels; a skip of 255 and a run
// of 128.
const uint16_t PACKET_BYTES_MOST = 129;
const uint16_t PACKET_PIXELS_MOST = 255 + 128;

uint16_t read_word(const FarWalk& w, uint16_t* at) {
    const uint8_t low = far_walk_read8(w, at);
    return static_cast<uint16_t>(low | (far_walk_read8(w, at) << 8));
}

// A line whose packets cannot reach the payload's end or the picture's: no bound to check.
// Gives the payload offset after the line. Kept out of line so that the offsets get the
// registers the string instructions take.
__attribute__((noinline)) uint16_t line_inside(const FarWalk& w, uint16_t at, uint16_t to,
                                               uint8_t packets) {
    do {
        to = static_cast<uint16_t>(to + far_walk_read8(w, &at));
        const uint8_t count = far_walk_read8(w, &at);
        if (count < 0x80) {
            far_walk_copy(w, &to, &at, count);
        } else {
            far_walk_fill(w, &to, far_walk_read8(w, &at), static_cast<uint16_t>(0x100 - count));
        }
    } while (--packets != 0);
    return at;
}

void delta_lines(const FarWalk& w, uint16_t size) {
    if (size < 4) return;
    uint16_t at = far_walk_source_first(w);
    const uint16_t end = block_end(at, size);
    // Every packet takes three bytes at least before it writes anything (skip, size, and a
    // run's value or a literal's first pixel); with fewer left nothing more can be written.
    const uint16_t last = static_cast<uint16_t>(end - 2);
    const uint16_t first = read_word(w, &at);
    uint16_t lines = read_word(w, &at);
    // A line at or below the picture's end could only write past it; so could nothing above.
    if (first >= SCREEN_HEIGHT) return;
    if (lines > SCREEN_HEIGHT - first) lines = static_cast<uint16_t>(SCREEN_HEIGHT - first);
    const uint16_t picture = far_walk_dest_first(w);
    const uint16_t picture_end = block_end(picture, SCREEN_BYTES);
    uint16_t line = static_cast<uint16_t>(picture + first * SCREEN_WIDTH);
    for (; lines != 0; --lines, line = static_cast<uint16_t>(line + SCREEN_WIDTH)) {
        if (at == end) return;
        uint8_t packets = far_walk_read8(w, &at);
        if (packets == 0) continue;
        if (packets * PACKET_BYTES_MOST <= end - at &&
            static_cast<uint32_t>(packets) * PACKET_PIXELS_MOST <=
                static_cast<uint16_t>(picture_end - line)) {
            at = line_inside(w, at, line, packets);
            continue;
        }
        uint16_t to = line;
        for (; packets != 0; --packets) {
            if (at >= last) return;
            // A skip past the picture leaves nothing but empty packets to come; holding the
            // position at its end keeps it from wrapping back in.
            to = static_cast<uint16_t>(to + far_walk_read8(w, &at));
            if (to > picture_end) to = picture_end;
            const uint8_t count = far_walk_read8(w, &at);
            if (count < 0x80) {
                if (!put_literal(w, &at, end, &to, picture_end, count)) return;
            } else {
                const uint8_t value = far_walk_read8(w, &at);
                if (!put_run(w, &to, picture_end, value, static_cast<uint16_t>(0x100 - count)))
                    return;
            }
        }
    }
}

}  // namespace

void decode_delta(FarPtr payload, uint16_t size, FarPtr pixels) {
    const FarWalk w = far_walk_begin(payload, pixels);
    delta_lines(w, size);
    far_walk_end();
}
