// What the program tells a hosted machine about its waits, so that the host can sleep
// through them instead of answering every poll.
#ifndef KARVELO_VPC_IDLE_PLATFORM_H
#define KARVELO_VPC_IDLE_PLATFORM_H

#include <stdint.h>

// The program is about to poll the key buffer and the fine clock, and nothing else, until
// the fine clock reads `target` (1/256 ticks) or later.
void fine_wait_hint(int32_t target);

#endif
