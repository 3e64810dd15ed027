/*
 * Keeps video memory and the colour table as plain arrays; dac_entries hands out the table itself,
 * so later changes show through a pointer already held.
 */
#include "vpc_vga.h"

#include <cstring>

#include "vpc.h"

uint8_t vpc_video_memory[65536];

namespace vpc {
namespace {

uint8_t dac[768];

}  // namespace

const uint8_t* dac_entries() { return dac; }

void dac_set(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // Only six bits are kept: 0x7F is stored as 0x3F.
    dac[3 * index] = red & 0x3F;
    dac[3 * index + 1] = green & 0x3F;
    dac[3 * index + 2] = blue & 0x3F;
}

void dac_load_default() { std::memset(dac, 0, sizeof dac); }

uint8_t dac_port_in(uint16_t) { return 0; }
void dac_port_out(uint16_t, uint8_t) {}

void vga_reset() {
    std::memset(vpc_video_memory, 0, sizeof vpc_video_memory);
    dac_load_default();
}

}  // namespace vpc
