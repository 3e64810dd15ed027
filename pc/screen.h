// The screen of VGA mode 13h: 320x200 pixels, one byte each, an index into the DAC's 256
// colours. The player draws into it, the hosts show it, and flitool makes pictures of it.
#ifndef KARVELO_PC_SCREEN_H
#define KARVELO_PC_SCREEN_H

#include <stdint.h>

const uint16_t SCREEN_WIDTH = 320;
const uint16_t SCREEN_HEIGHT = 200;
const uint16_t SCREEN_BYTES = 64000;  // 320 x 200, one byte a pixel

#endif
