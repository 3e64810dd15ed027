// VGA memory and the DAC. The DAC is reached as on a VGA: 3C8h takes the write index, 3C7h
// the read index, and 3C9h passes red, green and blue in turn, the index moving on after blue.
#include "vpc_vga.h"
#include "ports_and_interrupts.h"

#include <cstring>

#include "vpc.h"

uint8_t vpc_video_memory[65536];

namespace vpc {
namespace {

struct Dac {
    uint8_t entries[768];
    uint8_t write_index;
    uint8_t write_part;  // 0 red, 1 green, 2 blue
    uint8_t pending[3];  // an entry changes once its blue has come
    uint8_t read_index;
    uint8_t read_part;
    bool reading;  // what 3C7h reports: the last index set was the read index
};

Dac dac;

// The BIOS's mode 13h palette: the 16 CGA colours, 16 greys, then nine rings of 24 hues
// (bright, dim and dark, each strongly, half and faintly saturated), and 8 blacks.
struct DefaultPalette {
    uint8_t rgb[768] = {};

    void set(int index, int r, int g, int b) {
        rgb[3 * index] = static_cast<uint8_t>(r);
        rgb[3 * index + 1] = static_cast<uint8_t>(g);
        rgb[3 * index + 2] = static_cast<uint8_t>(b);
    }

    // One ring: from blue through magenta, red, yellow, green and cyan back towards blue,
    // each step moving one component one level of `v` (v[0] weakest, v[4] strongest).
    void hue_ring(int first, const int (&v)[5]) {
        for (int k = 0; k < 24; ++k) {
            int r, g, b;
            if (k <= 4) {
                r = v[k], g = v[0], b = v[4];
            } else if (k <= 8) {
                r = v[4], g = v[0], b = v[8 - k];
            } else if (k <= 12) {
                r = v[4], g = v[k - 8], b = v[0];
            } else if (k <= 16) {
                r = v[16 - k], g = v[4], b = v[0];
            } else if (k <= 20) {
                r = v[0], g = v[4], b = v[k - 16];
            } else {
                r = v[0], g = v[24 - k], b = v[4];
            }
            set(first + k, r, g, b);
        }
    }

    DefaultPalette() {
        static const int cga[16][3] = {
            {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
            {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
        };
        for (int i = 0; i < 16; ++i) set(i, cga[i][0], cga[i][1], cga[i][2]);
        static const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        for (int i = 0; i < 16; ++i) set(16 + i, greys[i], greys[i], greys[i]);
        static const int rings[9][5] = {
            {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
            {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
            {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
        };
        for (int i = 0; i < 9; ++i) hue_ring(32 + 24 * i, rings[i]);
        // 248-255 stay black.
    }
};

}  // namespace

const uint8_t* dac_entries() {
    return dac.entries;
}

void dac_set(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    dac.entries[3 * index] = red & 0x3F;
    dac.entries[3 * index + 1] = green & 0x3F;
    dac.entries[3 * index + 2] = blue & 0x3F;
}

const uint8_t* dac_default_palette() {
    static const DefaultPalette palette;
    return palette.rgb;
}

void dac_load_default() {
    std::memcpy(dac.entries, dac_default_palette(), sizeof dac.entries);
}

uint8_t dac_port_in(uint16_t port) {
    switch (port) {
        case PORT_DAC_READ_INDEX:
            return dac.reading ? 0x03 : 0x00;
        case PORT_DAC_WRITE_INDEX:
            return dac.write_index;
        case PORT_DAC_DATA: {
            const uint8_t value = dac.entries[3 * dac.read_index + dac.read_part];
            if (++dac.read_part == 3) {
                dac.read_part = 0;
                ++dac.read_index;
            }
            return value;
        }
        default:
            return 0xFF;
    }
}

void dac_port_out(uint16_t port, uint8_t value) {
    switch (port) {
        case PORT_DAC_READ_INDEX:
            dac.read_index = value;
            dac.read_part = 0;
            dac.reading = true;
            break;
        case PORT_DAC_WRITE_INDEX:
            dac.write_index = value;
            dac.write_part = 0;
            dac.reading = false;
            break;
        case PORT_DAC_DATA:
            dac.pending[dac.write_part] = value & 0x3F;
            if (++dac.write_part == 3) {
                dac_set(dac.write_index, dac.pending[0], dac.pending[1], dac.pending[2]);
                dac.write_part = 0;
                ++dac.write_index;
            }
            break;
        default:
            break;
    }
}

void vga_reset() {
    std::memset(vpc_video_memory, 0, sizeof vpc_video_memory);
    dac = Dac{};
    dac_load_default();
}

}  // namespace vpc
