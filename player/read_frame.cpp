#include "platform.h"
#include "player.h"

// The screen every frame of playback is drawn into. Its two far pointers are filled in by
// read_next_frame: on DOS the colour map's far address depends on where DOS loaded us.
constinit ScreenDesc player_screen = {SCREEN_HEIGHT, {}, {}};
uint8_t player_colour_map[COLOUR_MAP_BYTES];

StatusCode read_next_frame(uint16_t handle) {
    player_screen.pixels = far_video_memory();
    player_screen.colour_map = far_from_near(player_colour_map);
    return read_frame(handle, &player_screen, 1);
}

StatusCode read_frame(uint16_t handle, ScreenDesc* screen, int16_t show) {
    uint8_t bytes[FRAME_HEADER_SIZE] = {};
    if (file_transfer(handle, far_from_near(bytes), FRAME_HEADER_SIZE, DOS_READ) <
        FRAME_HEADER_SIZE) {
        return ST_TOO_SHORT;
    }
    FrameHeader header;
    decode_frame_header(bytes, &header);
    if (header.magic != FRAME_MAGIC) return ST_DAMAGED;

    if (header.size == FRAME_HEADER_SIZE) return ST_OK;  // nothing to draw or wait for
    // A size below the frame's own header: the frame was cut or mangled, and no buffer
    // could hold a negative amount of data.
    if (header.size < FRAME_HEADER_SIZE) return ST_TOO_SHORT;
    // A heap block holds at most 65,535 bytes, and no 320x200 frame needs more.
    if (header.size - FRAME_HEADER_SIZE > 0xFFFF) return ST_DAMAGED;
    const int32_t data_size = static_cast<int32_t>(header.size - FRAME_HEADER_SIZE);

    const FarPtr data = mem_alloc(static_cast<uint16_t>(data_size));
    if (far_is_null(data)) return ST_NO_MEMORY;
    if (file_transfer(handle, data, data_size, DOS_READ) < data_size) {
        mem_free(data);
        return ST_TOO_SHORT;
    }
    decode_chunks(screen, &header, data, show);
    mem_free(data);
    return ST_OK;
}
