// The retrace, keyboard and timer routines the player needs, over the BIOS and the ports.
#ifndef KARVELO_PC_HARDWARE_H
#define KARVELO_PC_HARDWARE_H

#include <stdint.h>

// 1/256 of a BIOS timer tick (256 interval-timer input clocks, about 214.6 us).
typedef int32_t FineTime;

// Fine-clock units in one day of BIOS ticks (1800B0h ticks).
const FineTime FINE_UNITS_PER_DAY = 0x1800B0L * 256;

void wait_vertical_retrace();

// The waiting key's BIOS code (scan code << 8 | character), left in the buffer; 0 for none.
uint16_t key_pending();
// Removes the first key from the buffer and returns its code; waits for one if none.
uint16_t key_take();

// Channel 0 of the interval timer into mode 2, reload 65,536, so that its count can be read
// evenly; never undone.
void fine_timer_setup();
FineTime fine_clock();

#endif
