#include "dos_file.h"
#include "player.h"

// Placeholder until the file records land.
int16_t open_animation(const char*, AnimHeader*) { return ST_NOT_FOUND; }
