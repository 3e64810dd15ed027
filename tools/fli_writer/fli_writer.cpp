/*
 * Turns the frame, chunk and header structures into file bytes, from the inside out. An animation
 * joins its frames' bytes, and a frame its chunks' bytes, before writing the header in front,
 * because the default size field needs the finished length. A size or count set by the caller goes
 * out as given, even when it contradicts the data.
 */
#include "fli_writer.h"

#include <utility>

namespace fli_writer {

// Low byte first: 0x1234 is appended as 34 12.
void put_le16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_le32(Bytes& out, uint32_t value) {
    put_le16(out, static_cast<uint16_t>(value));
    put_le16(out, static_cast<uint16_t>(value >> 16));
}

Bytes Chunk::bytes() const {
    Bytes out;
    put_le32(out, size.value_or(static_cast<uint32_t>(CHUNK_HEADER_SIZE + payload.size())));
    put_le16(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Frame& Frame::chunk(uint16_t type, Bytes payload) {
    chunks.push_back(Chunk{type, std::move(payload), std::nullopt});
    return *this;
}

Frame& Frame::chunk_sized(uint16_t type, uint32_t chunk_size, Bytes payload) {
    chunks.push_back(Chunk{type, std::move(payload), chunk_size});
    return *this;
}

Bytes Frame::bytes() const {
    Bytes body;
    for (const Chunk& c : chunks) {
        const Bytes b = c.bytes();
        body.insert(body.end(), b.begin(), b.end());
    }
    // Trailing bytes raise the default size but not the chunk count.
    body.insert(body.end(), trailing.begin(), trailing.end());

    Bytes out;
    put_le32(out, size.value_or(static_cast<uint32_t>(FRAME_HEADER_SIZE + body.size())));
    put_le16(out, magic);
    // The cast keeps the bit pattern, so a count of -1 goes out as FF FF.
    put_le16(out, static_cast<uint16_t>(chunk_count.value_or(static_cast<int16_t>(chunks.size()))));
    out.insert(out.end(), reserved.begin(), reserved.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The reference points into the vector: adding another frame may reallocate it and leave the
// earlier reference dangling.
Frame& Animation::add_frame() {
    return frames.emplace_back();
}

// A second call destroys the earlier ring frame and starts an empty one.
Frame& Animation::add_ring() {
    return ring.emplace();
}

Bytes header_bytes(const Header& header, uint32_t file_size, int16_t frames) {
    Bytes out;
    put_le32(out, header.size.value_or(file_size));
    put_le16(out, header.magic);
    put_le16(out, static_cast<uint16_t>(header.frames.value_or(frames)));
    put_le16(out, header.width);
    put_le16(out, header.height);
    put_le16(out, header.depth);
    put_le16(out, header.flags);
    put_le16(out, static_cast<uint16_t>(header.speed));
    out.insert(out.end(), header.remainder.begin(), header.remainder.end());
    return out;
}

Bytes Animation::bytes() const {
    Bytes body;
    for (const Frame& f : frames) {
        const Bytes b = f.bytes();
        body.insert(body.end(), b.begin(), b.end());
    }
    if (ring) {
        const Bytes b = ring->bytes();
        body.insert(body.end(), b.begin(), b.end());
    }
    Bytes out = header_bytes(header, static_cast<uint32_t>(ANIM_HEADER_SIZE + body.size()),
                             static_cast<int16_t>(frames.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes cut(Bytes bytes, size_t length) {
    // Without the test, resize would pad a shorter input with zeros.
    if (length < bytes.size()) bytes.resize(length);
    return bytes;
}

}  // namespace fli_writer
