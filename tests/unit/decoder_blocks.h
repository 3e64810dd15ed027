// Heap blocks of exactly the size a decoder may touch, so that AddressSanitizer sees any
// access past them: a payload at the very end of its block, a 64,000-byte picture, a 768-byte
// colour map.
#ifndef KARVELO_TESTS_DECODER_BLOCKS_H
#define KARVELO_TESTS_DECODER_BLOCKS_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoders.h"
#include "fli.h"

namespace decoder_tests {

using Bytes = std::vector<uint8_t>;

struct Block {
    explicit Block(const Bytes& bytes) : size(bytes.size()), data(new uint8_t[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    // A payload of no bytes at all: any read from it is a stray one.
    static Block empty() { return Block(); }
    Bytes bytes() const { return Bytes(data.get(), data.get() + size); }
    FarPtr far() const { return far_from_near(data.get()); }

  private:
    Block() : size(0), data(new uint8_t[0]) {}

  public:
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// A picture whose every byte is known and none is 0, so that zero fills show.
inline Bytes patterned_picture() {
    Bytes p(SCREEN_BYTES);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(1 + (i * 7 + i / 320) % 255);
    return p;
}

// One chunk's payload decoded as the frame reader will: COLOR into the colour map (and the
// DAC when `dac` is set), the others into the picture.
inline void decode_payload(uint16_t type, const Bytes& payload, Block& picture, Block& map,
                           bool dac = false) {
    Block p(payload);
    const uint16_t size = static_cast<uint16_t>(payload.size());
    switch (type) {
        case CHUNK_COLOR:
            if (dac) decode_color_to_dac(p.far(), size);
            decode_color(p.far(), size, map.far());
            break;
        case CHUNK_LC:
            decode_lc(p.far(), size, picture.far());
            break;
        case CHUNK_BLACK:
            decode_black(picture.far(), 32000);
            break;
        case CHUNK_BRUN:
            decode_brun(p.far(), size, picture.far(), SCREEN_HEIGHT);
            break;
        case CHUNK_COPY:
            decode_copy(p.far(), size, picture.far(), 32000);
            break;
        default:
            break;
    }
}

}  // namespace decoder_tests

#endif
