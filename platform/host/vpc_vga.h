// The VGA's memory and colour registers on the virtual PC.
#ifndef KARVELO_HOST_VPC_VGA_H
#define KARVELO_HOST_VPC_VGA_H

#include <cstdint>

extern uint8_t vpc_video_memory[65536];

namespace vpc {

// The DAC: 256 entries of red, green, blue, six bits each.
const uint8_t* dac_entries();
void dac_set(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// A six-bit DAC value as an eight-bit colour, so that 63 is full brightness.
inline uint8_t dac_widen(uint8_t v) {
    v &= 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
// What a mode set loads: the BIOS's default 256-colour palette.
void dac_load_default();
// That palette itself, 768 bytes.
const uint8_t* dac_default_palette();

}  // namespace vpc

#endif
