#include "platform.h"
#include "player.h"

// Placeholder until frame reading lands.
ScreenDesc player_screen;
uint8_t player_colour_map[COLOUR_MAP_BYTES];

StatusCode read_next_frame(uint16_t handle) { return read_frame(handle, &player_screen, 1); }
StatusCode read_frame(uint16_t, ScreenDesc*, int16_t) { return ST_TOO_SHORT; }
void decode_chunks(ScreenDesc*, const FrameHeader*, FarPtr, int16_t) {}
FarPtr mem_alloc(uint16_t size) { return heap_alloc(size); }
void mem_free(FarPtr block) { heap_free(block); }
