// BRUN payloads: a whole picture in runs and literals, line by line.
#include "decoders.h"
#include "fli.h"
#include "pixel_packets.h"

void decode_brun(FarPtr payload, uint16_t size, FarPtr pixels, uint16_t lines) {
    uint16_t at = 0;
    uint32_t line_start = 0;
    for (; lines != 0; --lines, line_start += SCREEN_WIDTH) {
        // Below the picture every packet but an empty one would write past it.
        if (line_start >= SCREEN_BYTES) return;
        if (at >= size) return;
        uint8_t packets = far_read8(payload, at++);
        uint32_t pos = line_start;
        for (; packets != 0; --packets) {
            if (at >= size) return;
            const int8_t count = static_cast<int8_t>(far_read8(payload, at++));
            if (count >= 0) {
                // A run of 0 still has its value byte.
                if (at >= size) return;
                const uint8_t value = far_read8(payload, at++);
                if (!put_run(pixels, &pos, value, static_cast<uint16_t>(count))) return;
            } else {
                if (!put_literal(payload, size, &at, pixels, &pos, static_cast<uint16_t>(-count)))
                    return;
            }
        }
    }
}
