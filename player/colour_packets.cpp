// COLOR payloads: into the colour map with byte moves, and into the DAC through its ports.
#include "decoders.h"
#include "fli.h"
#include "platform.h"

namespace {

const uint16_t DAC_WRITE_INDEX = 0x3C8;
const uint16_t DAC_DATA = 0x3C9;
const uint16_t COLOURS = 256;

uint16_t read_word(FarPtr p, uint16_t at) {
    return static_cast<uint16_t>(far_read8(p, at) | (far_read8(p, at + 1) << 8));
}

// A packet's colour count; 0 stands for 256.
uint16_t packet_colours(uint8_t count) {
    return count == 0 ? COLOURS : count;
}

}  // namespace

// Works out for each packet how many colours fit both the map and the payload, copies them in one
// move, and ends at the first packet cut short.
void store_colour_packets(FarPtr payload, uint16_t size, FarPtr colour_map) {
    if (size < 2) return;
    uint16_t packets = read_word(payload, 0);
    uint16_t at = 2;
    uint16_t entry = 0;
    for (; packets != 0; --packets) {
        // at never passes size, since each step forward is checked against the bytes left, so this
        // subtraction cannot go below zero.
        if (size - at < 2) return;
        entry = static_cast<uint16_t>(entry + far_read8(payload, at));
        const uint16_t count = packet_colours(far_read8(payload, at + 1));
        at = static_cast<uint16_t>(at + 2);
        // A packet that fills entry 255 leaves entry at 256, so any packet after it, even with a
        // skip of 0, ends the decoding here.
        if (entry >= COLOURS) return;
        uint16_t n = static_cast<uint16_t>(COLOURS - entry);
        // With entry 250 and count 10, n is at most 6: 18 bytes go to offset 750 and the decoding
        // ends.
        if (count < n) n = count;
        const uint16_t whole = static_cast<uint16_t>((size - at) / 3);
        if (whole < n) n = whole;
        far_copy_bytes(far_advance(colour_map, static_cast<uint16_t>(3 * entry)),
                       far_advance(payload, at), static_cast<uint16_t>(3 * n));
        if (n != count) return;
        at = static_cast<uint16_t>(at + 3 * n);
        entry = static_cast<uint16_t>(entry + n);
    }
}

void load_dac_packets(FarPtr payload, uint16_t size) {
    if (size < 2) return;
    uint16_t packets = read_word(payload, 0);
    uint16_t at = 2;
    uint8_t index = 0;
    for (; packets != 0; --packets) {
        if (size - at < 2) return;
        // The skip wraps in eight bits: 250 plus 10 gives 4.
        index = static_cast<uint8_t>(index + far_read8(payload, at));
        const uint16_t count = packet_colours(far_read8(payload, at + 1));
        at = static_cast<uint16_t>(at + 2);
        // The division drops a colour cut short: 8 bytes left give 2 colours, and a larger count
        // ends the decoding after them.
        uint16_t n = static_cast<uint16_t>((size - at) / 3);
        if (count < n) n = count;
        // The index goes out before every colour rather than trusting the DAC's own step.
        for (uint16_t i = 0; i < n; ++i) {
            port_out(DAC_WRITE_INDEX, index);
            port_out(DAC_DATA, far_read8(payload, at));
            port_out(DAC_DATA, far_read8(payload, at + 1));
            port_out(DAC_DATA, far_read8(payload, at + 2));
            at = static_cast<uint16_t>(at + 3);
            ++index;
        }
        if (n != count) return;
    }
}
