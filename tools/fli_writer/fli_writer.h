// Builds FLI files in memory, field by field: the header, frames of chunks with given payload
// bytes, and the ring frame. Every field can be set, so that a test can also make the faults
// it needs (wrong magics, sizes and counts that do not match the bytes, a file cut short).
#ifndef KARVELO_TOOLS_FLI_WRITER_H
#define KARVELO_TOOLS_FLI_WRITER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fli.h"

namespace fli_writer {

using Bytes = std::vector<uint8_t>;

void put_le16(Bytes& out, uint16_t value);
void put_le32(Bytes& out, uint32_t value);

struct Chunk {
    uint16_t type = 0;
    Bytes payload;
    std::optional<uint32_t> size;  // the size field; by default 6 + the payload

    Bytes bytes() const;
};

struct Frame {
    uint16_t magic = FRAME_MAGIC;
    std::optional<uint32_t> size;        // the size field; by default 16 + everything below
    std::optional<int16_t> chunk_count;  // by default the number of chunks
    std::array<uint8_t, 8> reserved{};
    std::vector<Chunk> chunks;
    Bytes trailing;  // bytes after the last chunk, counted in the default size

    // Adds a chunk; returns the frame so that chunks can be chained.
    Frame& chunk(uint16_t type, Bytes payload = {});
    // Adds a chunk whose size field says `size` whatever its payload.
    Frame& chunk_sized(uint16_t type, uint32_t size, Bytes payload = {});

    Bytes bytes() const;
};

struct Header {
    std::optional<uint32_t> size;  // the file size field; by default the whole file's length
    uint16_t magic = FLI_MAGIC;
    std::optional<int16_t> frames;  // by default the frames of one pass, the ring frame not counted
    uint16_t width = SCREEN_WIDTH;
    uint16_t height = SCREEN_HEIGHT;
    uint16_t depth = 8;
    uint16_t flags = 0;
    int16_t speed = 5;
    std::array<uint8_t, 110> remainder{};
};

// A whole file: the header, frames 1 to N and, when there is one, the ring frame.
struct Animation {
    Header header;
    std::vector<Frame> frames;
    std::optional<Frame> ring;

    Frame& add_frame();
    Frame& add_ring();

    Bytes bytes() const;
};

// The 128 bytes of a header with these file size and frame count fields where the header
// leaves them to the default.
Bytes header_bytes(const Header& header, uint32_t file_size = ANIM_HEADER_SIZE, int16_t frames = 0);

// The first `length` bytes (all of them when there are fewer): a file cut short.
Bytes cut(Bytes bytes, size_t length);

}  // namespace fli_writer

#endif
