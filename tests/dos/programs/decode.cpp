// DECODE file count: holds the animation's frames in memory, then decodes `count` frames in
// turn straight into video memory, with no file access and no retrace wait (not shown, so
// COLOR chunks go to the colour map only), and prints how many BIOS ticks (18.2 a second)
// that took and a sum of the picture and colour map it left. A measurement, not a test. The same
// harness with the hand-written decoder of bench/dos/ makes FLOOR.COM, so that both are timed
// alike.
#include "decode_held.h"
#include "platform.h"
#include "karvelo.h"
#include "player.h"
#include "test_io.h"
#include "video_mode.h"

namespace {

const int MAX_FRAMES = 64;

struct HeldFrame {
    FrameHeader header;
    FarPtr data;
};

HeldFrame held[MAX_FRAMES];

uint32_t bios_ticks() {
    IntRegs regs = {};
    call_interrupt(INT_TIME_BIOS, &regs, &regs);
    return (static_cast<uint32_t>(regs.cx) << 16) | regs.dx;
}

int load_frames(uint16_t handle, int16_t frames) {
    int loaded = 0;
    while (loaded < frames && loaded < MAX_FRAMES) {
        uint8_t bytes[FRAME_HEADER_SIZE];
        if (file_transfer(handle, far_from_near(bytes), FRAME_HEADER_SIZE, DOS_READ) !=
            FRAME_HEADER_SIZE) {
            break;
        }
        HeldFrame& frame = held[loaded];
        decode_frame_header(bytes, &frame.header);
        const uint32_t size = frame.header.size - FRAME_HEADER_SIZE;
        if (frame.header.size < FRAME_HEADER_SIZE || size > 0xFFFF) break;
        frame.data = heap_alloc(static_cast<uint16_t>(size));
        if (far_is_null(frame.data)) break;
        if (file_transfer(handle, frame.data, static_cast<int32_t>(size), DOS_READ) !=
            static_cast<int32_t>(size)) {
            break;
        }
        ++loaded;
    }
    return loaded;
}

// The picture and colour map as one number, so that two decoders of the same frames can be
// seen to agree.
int32_t picture_sum(const ScreenDesc& screen) {
    uint32_t sum = 0;
    for (uint16_t i = 0; i < SCREEN_BYTES; ++i) sum = sum * 31 + far_read8(screen.pixels, i);
    for (uint16_t i = 0; i < COLOUR_MAP_BYTES; ++i) {
        sum = sum * 31 + far_read8(screen.colour_map, i);
    }
    return static_cast<int32_t>(sum);
}

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc != 3) {
        write_line("DECODE/FLOOR file count");
        return 2;
    }
    AnimHeader header;
    const int16_t handle = open_animation(argv[1], &header);
    if (handle <= 0) {
        write_number("status", handle);
        return 1;
    }
    const int loaded = load_frames(static_cast<uint16_t>(handle), header.frames);
    file_close(static_cast<uint16_t>(handle));
    if (loaded == 0) {
        write_line("no frame could be held");
        return 1;
    }

    ScreenDesc screen = {SCREEN_HEIGHT, far_video_memory(), far_from_near(player_colour_map)};
    const int32_t count = parse_number(argv[2]);
    const uint16_t mode = video_get_mode();
    video_set_mode(MODE_VGA_256);
    // Start on a tick's edge so that the count is not short by up to one tick.
    const uint32_t edge = bios_ticks();
    while (bios_ticks() == edge) {
    }
    const uint32_t start = bios_ticks();
    for (int32_t i = 0; i < count; ++i) {
        const HeldFrame& frame = held[i % loaded];
        decode_held(&screen, &frame.header, frame.data);
    }
    const uint32_t ticks = bios_ticks() - start;
    const int32_t sum = picture_sum(screen);
    video_set_mode(mode);
    write_number("frames held", loaded);
    write_number("frames decoded", count);
    write_number("ticks", static_cast<int32_t>(ticks));
    write_number("picture sum", sum);
    return 0;
}
