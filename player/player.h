// The player's operations: opening an animation, reading and drawing its frames, and
// playing it in a loop.
#ifndef KARVELO_PLAYER_PLAYER_H
#define KARVELO_PLAYER_PLAYER_H

#include <stdint.h>

#include "fli.h"
#include "status.h"

// Asked before every frame and while waiting: frames shown so far, the header's frame count,
// passes completed. Nonzero to go on, 0 to stop.
typedef int16_t (*UntilFn)(int16_t shown, int16_t frames, int16_t passes);

// The handle (above 0) with the file positioned at frame 1, or ST_NOT_FOUND / ST_BAD_TYPE.
int16_t open_animation(const char* path, AnimHeader* header);

extern ScreenDesc player_screen;
extern uint8_t player_colour_map[COLOUR_MAP_BYTES];

StatusCode read_next_frame(uint16_t handle);
StatusCode read_frame(uint16_t handle, ScreenDesc* screen, int16_t show);
void decode_chunks(ScreenDesc* screen, const FrameHeader* frame, FarPtr data, int16_t show);

FarPtr mem_alloc(uint16_t size);
void mem_free(FarPtr block);

// `speed` in header steps; a negative speed takes the header's own.
StatusCode play_animation(const char* path, int16_t speed, UntilFn until);
StatusCode play_until_key(const char* path);
int16_t stop_on_key(int16_t shown, int16_t frames, int16_t passes);

#endif
