// PLAYBACK file count speed: plays `count` frames of `file` through play_animation in mode 13h,
// as KARVELO.COM does (file reads, retrace wait, decoding, pacing), at `speed` (-1: the
// header's; 0: back to back), and prints how many BIOS ticks (18.2 a second) they took. A
// measurement, not a test.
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

uint32_t bios_ticks() {
    IntRegs regs = {};
    call_interrupt(INT_TIME_BIOS, &regs, &regs);
    return (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;
}

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc != 4) {
        write_line("PLAYBACK file count speed");
        return 2;
    }
    frames_wanted = static_cast<int16_t>(parse_number(argv[2]));
    const int16_t speed = argv[3][0] == '-' ? -1 : static_cast<int16_t>(parse_number(argv[3]));
    const uint16_t held = video_get_mode();
    video_set_mode(MODE_VGA_256);
    const uint32_t edge = bios_ticks();
    while (bios_ticks() == edge) {
    }
    const uint32_t start = bios_ticks();
    const StatusCode status = play_animation(argv[1], speed, until_count);
    const uint32_t ticks = bios_ticks() - start;
    video_set_mode(held);
    write_number("status", status);
    write_number("frames shown", frames_wanted);
    write_number("ticks", static_cast<int32_t>(ticks));
    return 0;
}
