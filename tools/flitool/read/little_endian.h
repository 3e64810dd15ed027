// Little-endian fields of a byte buffer.
#ifndef KARVELO_FLITOOL_LITTLE_ENDIAN_H
#define KARVELO_FLITOOL_LITTLE_ENDIAN_H

#include <cstdint>

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    // Bytes 78 56 34 12 give 0x5678 | 0x1234 << 16, which is 0x12345678; four bytes must be
    // readable.
    return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}

#endif
