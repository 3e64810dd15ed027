// FLC files for the tests, written chunk by chunk: the header with its speed in milliseconds
// and frame offsets, an optional prefix chunk, and frames of any of FLC's chunk types encoded
// from pictures of any size.
#ifndef KARVELO_TESTS_FLC_FIXTURE_H
#define KARVELO_TESTS_FLC_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flc_fixture {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    uint16_t type;
    Bytes payload;
};

// Payloads. Pictures are width x height indices; palettes 768 bytes.
Bytes colour_256(const Bytes& palette, int first, int count);  // 8-bit values
Bytes colour_64(const Bytes& palette, int first, int count);   // 6-bit values
Bytes brun(const Bytes& picture, int width, int height);
Bytes byte_delta(const Bytes& picture, const Bytes& before, int width, int height);
Bytes word_delta(const Bytes& picture, const Bytes& before, int width, int height);

struct File {
    int width = 0;
    int height = 0;
    uint32_t ms = 100;
    bool prefix = false;  // a prefix chunk before frame 1
    size_t gap = 0;       // junk bytes between frames 1 and 2, found only by the offset
    std::vector<std::vector<Chunk>> frames;  // of the pass, then the ring frame

    Bytes bytes() const;
};

}  // namespace flc_fixture

#endif
