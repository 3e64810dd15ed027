// The records of an FLI file (320x200, 256 colours) and the screen the player draws into.
// Records are read as bytes and decoded field by field; all integers are little-endian.
#ifndef KARVELO_PLAYER_FLI_H
#define KARVELO_PLAYER_FLI_H

#include <stdint.h>

#include "platform.h"
#include "screen.h"  // SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BYTES

const uint16_t ANIM_HEADER_SIZE = 128;
const uint16_t FRAME_HEADER_SIZE = 16;
const uint16_t CHUNK_HEADER_SIZE = 6;

const uint16_t FLI_MAGIC = 0xAF11;
const uint16_t FRAME_MAGIC = 0xF1FA;

enum : uint16_t {
    CHUNK_COLOR = 11,
    CHUNK_LC = 12,
    CHUNK_BLACK = 13,
    CHUNK_BRUN = 15,
    CHUNK_COPY = 16,
};

const uint16_t COLOUR_MAP_BYTES = 768;  // 256 x red, green, blue

// Steps of header speed to fine-clock units.
const int16_t FINE_UNITS_PER_SPEED_STEP = 65;

struct AnimHeader {
    uint32_t size;
    uint16_t magic;
    int16_t frames;  // frames in one pass; the file stores one more, the ring frame
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t flags;
    int16_t speed;  // 1/70 s steps between frames
    uint8_t remainder[110];
};

struct FrameHeader {
    uint32_t size;  // this header included
    uint16_t magic;
    int16_t chunks;
    uint8_t reserved[8];
};

struct ChunkHeader {
    uint32_t size;  // this header included
    uint16_t type;
};

// Little-endian integers from bytes.
uint16_t get_le16(const uint8_t* bytes);
uint32_t get_le32(const uint8_t* bytes);

// The records decoded from their bytes, field by field: ANIM_HEADER_SIZE, FRAME_HEADER_SIZE
// and CHUNK_HEADER_SIZE bytes respectively. A chunk header is read where the chunk lies, in
// the frame's buffer, `at` bytes from its start.
void decode_anim_header(const uint8_t* bytes, AnimHeader* header);
void decode_frame_header(const uint8_t* bytes, FrameHeader* header);
void decode_chunk_header(FarPtr data, uint16_t at, ChunkHeader* header);

// Where pixels and colours go: whole 320x200 pictures, of which BRUN draws `height` lines.
struct ScreenDesc {
    uint16_t height;
    FarPtr pixels;
    FarPtr colour_map;
};

#endif
