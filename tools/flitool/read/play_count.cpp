/*
 * Tells from the raw bytes of a GIF or PNG whether its animation stops after a set number of
 * plays, and words a warning if so. The signature picks the walk, which steps from record to
 * record without decoding pixels. An empty string means no warning: a still, an endless loop or
 * another format.
 */
#include "read/play_count.h"

#include <cstring>

namespace {

const char* const LOOPS = ", but an FLI file loops until a key is pressed";

unsigned le16(const uint8_t* p) {
    return p[0] | unsigned(p[1]) << 8;
}

unsigned long be32(const uint8_t* p) {
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

// Past a run of sub-blocks; false where the file ends inside them.
bool skip_blocks(const uint8_t* data, size_t size, size_t* at) {
    // A length that runs past the end leaves `at` beyond `size`, so the loop test fails before
    // anything is read there.
    while (*at < size) {
        const uint8_t n = data[(*at)++];
        if (n == 0) return true;
        *at += n;
    }
    return false;
}

std::string gif_warning(const uint8_t* data, size_t size) {
    size_t at = 13;
    if (size < at) return "";
    // The low three bits n mean 2^(n+1) colours of 3 bytes: n = 7 gives 3 << 8 = 768.
    if (data[10] & 0x80) at += size_t(3) << ((data[10] & 7) + 1);
    long frames = 0;
    long loops = -1;  // -1: no loop extension, which plays the frames once
    while (at < size && data[at] != 0x3B) {
        if (data[at] == 0x21 && at + 1 < size) {
            const bool app = data[at + 1] == 0xFF && at + 14 < size && data[at + 2] == 11 &&
                             (std::memcmp(data + at + 3, "NETSCAPE2.0", 11) == 0 ||
                              std::memcmp(data + at + 3, "ANIMEXTS1.0", 11) == 0);
            // The count follows the id byte 1. `at` still moves on by only 2, so skip_blocks
            // passes the name and this block alike.
            if (app && at + 18 < size && data[at + 14] >= 3 && data[at + 15] == 1)
                loops = le16(data + at + 16);
            at += 2;
        } else if (data[at] == 0x2C && at + 10 < size) {
            ++frames;
            const uint8_t packed = data[at + 9];
            at += 10;
            if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
            ++at;  // the LZW code size
        } else {
            break;
        }
        if (!skip_blocks(data, size, &at)) break;
    }
    // A stored count of 0 means endless; otherwise it counts repeats after the first play, so 3 is
    // told as 4 times.
    if (frames < 2 || loops == 0) return "";
    if (loops < 0) return std::string("the GIF plays once (it has no loop extension)") + LOOPS;
    return "the GIF plays its frames " + std::to_string(loops + 1) + " times" + LOOPS;
}

std::string apng_warning(const uint8_t* data, size_t size) {
    // `size >= 12` is tested first because `size - 12` would wrap round on a shorter file.
    for (size_t at = 8; size >= 12 && at <= size - 12;) {
        const unsigned long length = be32(data + at);
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) break;
        if (std::memcmp(data + at + 4, "acTL", 4) == 0 && length >= 8 && at + 16 <= size) {
            const unsigned long frames = be32(data + at + 8);
            const unsigned long plays = be32(data + at + 12);
            if (frames < 2 || plays == 0) return "";
            return "the animated PNG plays " +
                   (plays == 1 ? std::string("once") : std::to_string(plays) + " times") + LOOPS;
        }
        // Checked before `at` moves, so a huge length cannot overflow it.
        if (length > size - at - 12) break;
        at += 12 + length;
    }
    return "";
}

}  // namespace

std::string play_count_warning(const uint8_t* data, size_t size) {
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return gif_warning(data, size);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return apng_warning(data, size);
    return "";
}
