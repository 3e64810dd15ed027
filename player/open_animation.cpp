/*
 * Reads a file's header and returns its handle, left open just past the header for the caller to
 * close.
 */
#include "platform.h"
#include "player.h"

int16_t open_animation(const char* path, AnimHeader* header) {
    const uint16_t handle = file_open(path, 0);
    if (handle == 0) return ST_NOT_FOUND;

    uint8_t bytes[ANIM_HEADER_SIZE];
    if (file_transfer(handle, far_from_near(bytes), ANIM_HEADER_SIZE, DOS_READ) ==
        ANIM_HEADER_SIZE) {
        decode_anim_header(bytes, header);
        // A wrong magic still leaves header filled in.
        if (header->magic == FLI_MAGIC) return static_cast<int16_t>(handle);
    }
    file_close(handle);
    return ST_BAD_TYPE;
}
