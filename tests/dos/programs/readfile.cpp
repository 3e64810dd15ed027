// READFILE file count: reads `count` bytes of `file` into one DOS block with a single
// file_transfer and checks each against the test pattern, whose byte i is
// (i + 3 * (i >> 8) + 5 * (i >> 16)) mod 256: a piece landing a paragraph or a segment off
// shows.
#include "platform.h"
#include "karvelo.h"
#include "test_io.h"

namespace {

uint8_t pattern(uint32_t i) {
    return static_cast<uint8_t>(i + 3 * (i >> 8) + 5 * (i >> 16));
}

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc != 3) {
        write_line("READFILE file count");
        return 2;
    }
    const int32_t count = parse_number(argv[2]);
    const FarPtr block = test_big_block(static_cast<uint16_t>((count + 15) / 16 + 1));
    const uint16_t handle = file_open(argv[1], 0);
    write_number("handle above 0", handle > 0);
    if (far_is_null(block) || handle == 0) return 1;

    const int32_t moved = file_transfer(handle, block, count, DOS_READ);
    write_number("read", moved);
    write_number("tell", file_tell(handle));
    file_close(handle);

    int32_t wrong = 0;
    int32_t first_wrong = -1;
    FarPtr at = block;
    for (int32_t i = 0; i < moved; ++i) {
        const uint16_t within = static_cast<uint16_t>(i & 0x0FFF);
        if (within == 0 && i != 0) at = far_advance(at, 0x1000);
        if (far_read8(at, within) != pattern(static_cast<uint32_t>(i))) {
            if (first_wrong < 0) first_wrong = i;
            ++wrong;
        }
    }
    write_number("wrong bytes", wrong);
    write_number("first wrong", first_wrong);
    return wrong == 0 ? 0 : 1;
}
