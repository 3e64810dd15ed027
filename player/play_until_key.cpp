/*
 * Plays an animation over and over until a key or error stops it.
 */
#include "hardware.h"
#include "player.h"

int16_t stop_on_key(int16_t, int16_t, int16_t) {
    if (key_pending() != 0) {
        key_take();
        return 0;
    }
    return 1;
}

StatusCode play_until_key(const char* path) {
    // Any negative speed selects the header's.
    return play_animation(path, -1, stop_on_key);
}
