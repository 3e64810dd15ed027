#ifndef KARVELO_FRONT_VIDEO_MODE_H
#define KARVELO_FRONT_VIDEO_MODE_H

#include <stdint.h>

const uint16_t MODE_VGA_256 = 0x13;

// The current video mode (INT 10h AH=0Fh), high byte clear.
uint16_t video_get_mode();
// Sets the mode (INT 10h AH=00h); `mode` is below 100h.
void video_set_mode(uint16_t mode);

#endif
