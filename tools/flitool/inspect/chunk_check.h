// What a chunk's payload holds, in words, and what in it the player would have to drop:
// reads past the payload, writes past the picture, colour indices past 255.
#ifndef KARVELO_FLITOOL_CHUNK_CHECK_H
#define KARVELO_FLITOOL_CHUNK_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ChunkReport {
    std::string summary;
    std::vector<std::string> warnings;
};

const char* chunk_type_name(uint16_t type);  // "COLOR", ... or null for a type not decoded

ChunkReport check_chunk(uint16_t type, const uint8_t* payload, size_t size);

#endif
