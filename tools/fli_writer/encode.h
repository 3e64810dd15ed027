// Chunk payloads from pictures and palettes: what the player's decoders read back.
// A picture is 64,000 bytes (320 x 200, line by line), a palette 768 bytes of 6-bit red,
// green and blue. Wrong sizes and palette values above 63 throw std::invalid_argument.
#ifndef KARVELO_FLI_WRITER_ENCODE_H
#define KARVELO_FLI_WRITER_ENCODE_H

#include <cstdint>
#include <span>
#include <vector>

namespace fli_writer {

using Bytes = std::vector<uint8_t>;

// COLOR: the entries of `palette` that differ from `previous`, as packets; an empty
// `previous` gives every entry. An unchanged palette gives a payload of no packets; callers
// that want no chunk for it compare the palettes first.
Bytes encode_color(std::span<const uint8_t> palette, std::span<const uint8_t> previous = {});

// LC: the lines from the first changed one to the last, each as the fewest bytes of
// skips, literals and runs. No change at all gives one line with no packets, which every
// player reads as nothing changed.
Bytes encode_lc(std::span<const uint8_t> picture, std::span<const uint8_t> previous);

// BRUN: every line of `picture` as the fewest bytes of runs and literals.
Bytes encode_brun(std::span<const uint8_t> picture);

// COPY: the picture as it is.
Bytes encode_copy(std::span<const uint8_t> picture);

}  // namespace fli_writer

#endif
