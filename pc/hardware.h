// The retrace, keyboard and timer routines the player needs, over the BIOS and the ports.
#ifndef KARVELO_PC_HARDWARE_H
#define KARVELO_PC_HARDWARE_H

#include <stdint.h>

// 1/256 of a BIOS timer tick (256 interval-timer input clocks, about 214.6 us).
typedef int32_t FineTime;

// Fine-clock units in one day of BIOS ticks (1800B0h ticks).
const FineTime FINE_UNITS_PER_DAY = 0x1800B0L * 256;

// What key_pending reports for a waiting key whose BIOS code is 0000h (Ctrl+Break leaves one):
// 0 would read as "no key", leave it first in the buffer and hide every key behind it. No
// BIOS puts FFFFh in the buffer, so the key is seen, and key_take removes it like any other.
const uint16_t KEY_BREAK = 0xFFFF;

// Returns once the VGA is in vertical retrace; at once if it already is.
void wait_vertical_retrace();

// The waiting key's BIOS code (scan code << 8 | character), left in the buffer; 0 for none,
// KEY_BREAK for a 0000h key.
uint16_t key_pending();
// Removes the first key from the buffer and returns its code; waits for one if none.
uint16_t key_take();

// Channel 0 of the interval timer into mode 2, reload 65,536, so that its count can be read
// evenly; never undone.
void fine_timer_setup();
// The BIOS tick count since midnight in 1/256 ticks, the fraction from the timer's high byte.
FineTime fine_clock();

#endif
