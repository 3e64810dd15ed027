// What the program tells a real PC about its waits: nothing. The BIOS's timer goes on
// ticking underneath a busy poll, and the program keeps polling as it always has.
#ifndef KARVELO_DOS_IDLE_PLATFORM_H
#define KARVELO_DOS_IDLE_PLATFORM_H

#include <stdint.h>

inline void fine_wait_hint(int32_t) {}

#endif
