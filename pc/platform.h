// The platform seam: everything above platform/ reaches the machine through these few
// primitives. Each machine implements them once: platform/dos on a real PC, the virtual PC
// (vpc/) on a hosted one.
#ifndef KARVELO_PC_PLATFORM_H
#define KARVELO_PC_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "far_memory.h"
#include "idle_platform.h"

// The register block of the interrupt gate, in the order the gate loads and stores it.
struct IntRegs {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
};

// Processor flags as call_interrupt returns them.
enum : uint16_t {
    FLAG_CARRY = 0x0001,
    FLAG_ZERO = 0x0040,
};

inline uint8_t reg_high(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint8_t reg_low(uint16_t word) { return static_cast<uint8_t>(word); }
inline uint16_t reg_word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

// Issues software interrupt `number` with the registers of `in`, stores the registers the
// interrupt left into `out` (which may be `in`) and returns the flags it left.
uint16_t call_interrupt(uint8_t number, const IntRegs* in, IntRegs* out);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// One line of code page 437 text on standard output, end of line added by the platform.
// A line that cannot be written is dropped.
void write_line(const char* text);

// fine_wait_hint(target), from the platform's idle_platform.h: the program is about to poll
// the key buffer and the fine clock, and nothing else, until the fine clock reads `target`.
// A hosted machine may sleep until then (or until a key comes); on a real PC it is nothing.

// Heap blocks of up to 65,535 bytes; a null FarPtr when none can be had.
FarPtr heap_alloc(uint16_t size);
void heap_free(FarPtr block);

#endif
