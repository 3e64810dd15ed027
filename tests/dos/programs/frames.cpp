// FRAMES file count dump: plays `count` frames of `file` back to back through play_animation
// in mode 13h, then writes the 64 KiB of video memory (the picture and the 1,536 bytes past it,
// where nothing may write), the 768 bytes of the DAC (as the VGA reads them back) and the
// player's colour map to `dump`, and prints the playback status.
#include "karvelo.h"
#include "platform.h"
#include "player.h"
#include "test_io.h"
#include "video_mode.h"

namespace {

int16_t frames_wanted;

int16_t until_count(int16_t shown, int16_t, int16_t) {
    return shown < frames_wanted;
}

bool write_dump(const char* path) {
    const uint16_t handle = test_create(path);
    if (handle == 0) return false;
    bool written = test_write(handle, far_video_memory(), SCREEN_BYTES);
    const uint16_t past = static_cast<uint16_t>(0x10000 - SCREEN_BYTES);
    written = test_write(handle, far_advance(far_video_memory(), SCREEN_BYTES), past) && written;
    uint8_t dac[COLOUR_MAP_BYTES];
    port_out(PORT_DAC_READ_INDEX, 0);
    for (uint16_t i = 0; i < COLOUR_MAP_BYTES; ++i) dac[i] = port_in(PORT_DAC_DATA);
    written = test_write(handle, far_from_near(dac), COLOUR_MAP_BYTES) && written;
    written = test_write(handle, far_from_near(player_colour_map), COLOUR_MAP_BYTES) && written;
    test_close(handle);
    return written;
}

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc != 4) {
        write_line("FRAMES file count dump");
        return 2;
    }
    frames_wanted = static_cast<int16_t>(parse_number(argv[2]));
    const uint16_t held = video_get_mode();
    video_set_mode(MODE_VGA_256);
    const StatusCode status = play_animation(argv[1], 0, until_count);
    const bool dumped = write_dump(argv[3]);
    video_set_mode(held);
    write_number("status", status);
    if (!dumped) write_line("dump not written");
    return dumped ? 0 : 1;
}
