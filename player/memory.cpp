/*
 * Forwards the player's allocation calls straight to the platform's heap.
 */
#include "platform.h"
#include "player.h"

FarPtr mem_alloc(uint16_t size) {
    return heap_alloc(size);
}

void mem_free(FarPtr block) {
    heap_free(block);
}
