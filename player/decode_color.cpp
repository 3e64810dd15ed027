// COLOR payloads: into the colour map with byte moves, and into the DAC through its ports.
#include "decoders.h"
#include "fli.h"
#include "pixel_packets.h"
#include "platform.h"

namespace {

const uint16_t COLOURS = 256;

uint16_t read_word(const FarWalk& w, uint16_t* at) {
    const uint8_t low = far_walk_read8(w, at);
    return static_cast<uint16_t>(low | (far_walk_read8(w, at) << 8));
}

// A packet's colour count; 0 stands for 256.
uint16_t packet_colours(uint8_t count) {
    return count == 0 ? COLOURS : count;
}

void store_colours(const FarWalk& w, uint16_t size) {
    if (size < 2) return;
    uint16_t at = far_walk_source_first(w);
    const uint16_t end = block_end(at, size);
    uint16_t packets = read_word(w, &at);
    const uint16_t map = far_walk_dest_first(w);
    uint16_t entry = 0;
    for (; packets != 0; --packets) {
        if (static_cast<uint16_t>(end - at) < 2) return;
        entry = static_cast<uint16_t>(entry + far_walk_read8(w, &at));
        const uint16_t count = packet_colours(far_walk_read8(w, &at));
        if (entry >= COLOURS) return;
        uint16_t n = static_cast<uint16_t>(COLOURS - entry);
        if (count < n) n = count;
        const uint16_t whole = static_cast<uint16_t>((end - at) / 3);
        if (whole < n) n = whole;
        uint16_t to = static_cast<uint16_t>(map + 3 * entry);
        far_walk_copy(w, &to, &at, static_cast<uint16_t>(3 * n));
        if (n != count) return;
        entry = static_cast<uint16_t>(entry + n);
    }
}

void load_dac(const FarWalk& w, uint16_t size) {
    if (size < 2) return;
    uint16_t at = far_walk_source_first(w);
    const uint16_t end = block_end(at, size);
    uint16_t packets = read_word(w, &at);
    uint8_t index = 0;
    for (; packets != 0; --packets) {
        if (static_cast<uint16_t>(end - at) < 2) return;
        index = static_cast<uint8_t>(index + far_walk_read8(w, &at));
        const uint16_t count = packet_colours(far_walk_read8(w, &at));
        uint16_t n = static_cast<uint16_t>((end - at) / 3);
        if (count < n) n = count;
        // The index goes out before every colour rather than trusting the DAC's own step.
        for (uint16_t i = 0; i < n; ++i) {
            port_out(PORT_DAC_WRITE_INDEX, index);
            far_walk_out(w, PORT_DAC_DATA, &at, 3);
            ++index;
        }
        if (n != count) return;
    }
}

}  // namespace

void decode_color(FarPtr payload, uint16_t size, FarPtr colour_map) {
    const FarWalk w = far_walk_begin(payload, colour_map);
    store_colours(w, size);
    far_walk_end();
}

void decode_color_to_dac(FarPtr payload, uint16_t size) {
    // Nothing is written to memory here; the payload stands in as the destination.
    const FarWalk w = far_walk_begin(payload, payload);
    load_dac(w, size);
    far_walk_end();
}
