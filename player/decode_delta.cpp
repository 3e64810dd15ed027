// LC payloads: line-by-line changes against the picture already on screen.
#include "decoders.h"
#include "fli.h"
#include "pixel_packets.h"

void decode_delta(FarPtr payload, uint16_t size, FarPtr pixels) {
    if (size < 4) return;
    const uint16_t first =
        static_cast<uint16_t>(far_read8(payload, 0) | (far_read8(payload, 1) << 8));
    uint16_t lines = static_cast<uint16_t>(far_read8(payload, 2) | (far_read8(payload, 3) << 8));
    uint16_t at = 4;
    // A line at or below the picture's end could only write past it; so could nothing above.
    if (first >= SCREEN_HEIGHT) return;
    if (lines > SCREEN_HEIGHT - first) lines = static_cast<uint16_t>(SCREEN_HEIGHT - first);
    uint16_t line_start = static_cast<uint16_t>(first * SCREEN_WIDTH);
    for (; lines != 0; --lines, line_start = static_cast<uint16_t>(line_start + SCREEN_WIDTH)) {
        if (at >= size) return;
        uint8_t packets = far_read8(payload, at++);
        uint32_t pos = line_start;
        for (; packets != 0; --packets) {
            if (size - at < 2) return;
            pos += far_read8(payload, at);
            const int8_t count = static_cast<int8_t>(far_read8(payload, at + 1));
            at = static_cast<uint16_t>(at + 2);
            if (count >= 0) {
                if (!put_literal(payload, size, &at, pixels, &pos, static_cast<uint16_t>(count)))
                    return;
            } else {
                if (at >= size) return;
                const uint8_t value = far_read8(payload, at++);
                if (!put_run(pixels, &pos, value, static_cast<uint16_t>(-count))) return;
            }
        }
    }
}
