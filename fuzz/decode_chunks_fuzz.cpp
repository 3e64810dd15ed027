// The chunks of one frame straight from memory: a 16-byte frame header, then its data in a
// block of exactly their size, so that any read past the data or write past the picture or
// colour map is caught. The size field is made to agree with the data, as read_frame
// guarantees; everything else in the frame header comes from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "player.h"

namespace {

// read_frame hands on no frame whose data reach 64 KiB.
const size_t MOST_DATA = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty frame never reaches decode_chunks: read_frame returns before it.
    if (size <= FRAME_HEADER_SIZE || size - FRAME_HEADER_SIZE > MOST_DATA) return 0;
    fuzzing::begin_input();
    FrameHeader frame;
    decode_frame_header(data, &frame);
    const size_t data_size = size - FRAME_HEADER_SIZE;
    frame.size = static_cast<uint32_t>(size);
    std::unique_ptr<uint8_t[]> block(new uint8_t[data_size]);
    std::memcpy(block.get(), data + FRAME_HEADER_SIZE, data_size);
    decode_chunks(fuzzing::exact_screen(), &frame, block.get(), 0);
    fuzzing::expect_all_released();
    return 0;
}
