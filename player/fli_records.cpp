/*
 * Builds the FLI records from bytes at fixed offsets, so the machine's byte order and struct
 * padding don't matter. The file and frame headers come from ordinary memory, while a chunk header
 * is first copied out of far memory. Magic numbers and sizes are stored as found, for callers to
 * judge.
 */
#include "fli.h"

uint16_t get_le16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t get_le32(const uint8_t* bytes) {
    // The upper half is widened before the shift, which could otherwise overflow a signed int.
    return static_cast<uint32_t>(get_le16(bytes)) |
           (static_cast<uint32_t>(get_le16(bytes + 2)) << 16);
}

void decode_anim_header(const uint8_t* bytes, AnimHeader* header) {
    header->size = get_le32(bytes + 0);
    header->magic = get_le16(bytes + 4);
    // A stored 0xFFFF becomes -1, which play_animation treats as no frames.
    header->frames = static_cast<int16_t>(get_le16(bytes + 6));
    header->width = get_le16(bytes + 8);
    header->height = get_le16(bytes + 10);
    header->depth = get_le16(bytes + 12);
    header->flags = get_le16(bytes + 14);
    header->speed = static_cast<int16_t>(get_le16(bytes + 16));
    for (uint16_t i = 0; i < sizeof header->remainder; ++i) header->remainder[i] = bytes[18 + i];
}

void decode_frame_header(const uint8_t* bytes, FrameHeader* header) {
    header->size = get_le32(bytes + 0);
    header->magic = get_le16(bytes + 4);
    header->chunks = static_cast<int16_t>(get_le16(bytes + 6));
    for (uint16_t i = 0; i < sizeof header->reserved; ++i) header->reserved[i] = bytes[8 + i];
}

void decode_chunk_header(FarPtr data, uint16_t at, ChunkHeader* header) {
    uint8_t bytes[CHUNK_HEADER_SIZE];
    for (uint16_t i = 0; i < CHUNK_HEADER_SIZE; ++i) {
        bytes[i] = far_read8(data, static_cast<uint16_t>(at + i));
    }
    header->size = get_le32(bytes + 0);
    header->type = get_le16(bytes + 4);
}
