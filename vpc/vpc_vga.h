// The VGA's memory and colour registers on the virtual PC.
#ifndef KARVELO_VPC_VPC_VGA_H
#define KARVELO_VPC_VPC_VGA_H

#include <cstdint>

extern uint8_t vpc_video_memory[65536];

namespace vpc {

// The DAC: 256 entries of red, green, blue, six bits each.
const uint8_t* dac_entries();
void dac_set(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// What a mode set loads: the BIOS's default 256-colour palette.
void dac_load_default();
// That palette itself, 768 bytes.
const uint8_t* dac_default_palette();

}  // namespace vpc

#endif
