/*
 * Walks a chunk's payload packet by packet without drawing anything, and reports what it contains
 * and what would go wrong in playing it. check_chunk picks a checker by chunk type and gives it
 * its own copy of a bounds-checked Reader. The checkers follow the sizes in the data and track the
 * position a decoder would have reached, so overruns are found by arithmetic alone. Damage never
 * stops the report: the summary covers what was read and the warnings say the rest.
 */
#include "inspect/chunk_check.h"

#include "fli.h"

namespace {

// Reads through a payload without ever leaving it; `overrun` records an attempt to.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool overrun = false;

    // Every read goes through here. `at` never exceeds `size`, so the subtraction cannot wrap, and
    // once `overrun` is set all later reads fail, even ones that would fit.
    bool take(size_t n) {
        if (overrun || n > size - at) {
            overrun = true;
            return false;
        }
        at += n;
        return true;
    }
    bool byte(uint8_t* v) {
        if (!take(1)) return false;
        *v = data[at - 1];
        return true;
    }
    // On failure `*v` is left alone, so callers that start it at 0 see an empty chunk when the
    // header is cut short.
    bool word(uint16_t* v) {
        if (!take(2)) return false;
        *v = get_le16(data + at - 2);
        return true;
    }
};

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* const READ_PAST = "its data run past the end of the chunk; the rest is dropped";
const char* const WRITE_PAST = "it writes past the 320x200 picture; the excess is dropped";

ChunkReport check_colour(Reader r) {
    ChunkReport out;
    uint16_t packets = 0;
    r.word(&packets);
    long index = 0;
    long colours = 0;
    long lowest = -1;
    long highest = -1;
    bool past_255 = false;
    for (uint16_t p = 0; p < packets && !r.overrun; ++p) {
        uint8_t skip = 0;
        uint8_t count = 0;
        if (!r.byte(&skip) || !r.byte(&count)) break;
        // Skips count from the end of the previous packet, so `index` only grows: the first packet
        // gives the lowest index and the last one the highest.
        index += skip;
        // A count byte of 0 means 256 colours. After a skip of 10 that covers indices 10 to 265,
        // which sets `past_255`.
        const int n = count == 0 ? 256 : count;
        if (!r.take(3u * n)) break;
        if (lowest < 0) lowest = index;
        highest = index + n - 1;
        if (highest > 255) past_255 = true;
        index += n;
        colours += n;
    }
    out.summary =
        plural(packets, "packet", "packets") + ", " + plural(colours, "colour", "colours");
    if (colours > 0)
        out.summary += " (indices " + std::to_string(lowest) + "-" + std::to_string(highest) + ")";
    if (r.overrun) out.warnings.push_back(READ_PAST);
    if (past_255)
        out.warnings.push_back(
            "colour indices past 255: the DAC wraps round to 0 and the colour "
            "map drops them");
    return out;
}

ChunkReport check_delta(Reader r) {
    ChunkReport out;
    uint16_t first = 0;
    uint16_t lines = 0;
    r.word(&first);
    r.word(&lines);
    long packets = 0;
    bool wrote_past = false;
    for (uint16_t l = 0; l < lines && !r.overrun; ++l) {
        // Each line starts afresh at its own left edge, wherever the packets of the line before
        // ended.
        long position = (static_cast<long>(first) + l) * SCREEN_WIDTH;
        uint8_t count = 0;
        if (!r.byte(&count)) break;
        for (int p = 0; p < count; ++p) {
            uint8_t skip = 0;
            uint8_t size = 0;
            if (!r.byte(&skip) || !r.byte(&size)) break;
            position += skip;
            // The size byte is signed: 5 is followed by 5 literal bytes, while 0xFD is -3, one
            // byte repeated 3 times.
            const int n = static_cast<int8_t>(size);
            const long written = n >= 0 ? n : -n;
            if (!r.take(n >= 0 ? n : 1)) break;
            // Only the end of the screen is tested, so a packet running over the right edge of an
            // upper line is not reported. An empty packet writes nothing and is exempt.
            if (written > 0 && position + written > SCREEN_BYTES) wrote_past = true;
            position += written;
            ++packets;
        }
    }
    if (lines == 0) {
        out.summary = "no lines changed";
    } else {
        out.summary = "lines " + std::to_string(first) + "-" + std::to_string(first + lines - 1) +
                      ", " + plural(packets, "packet", "packets");
    }
    if (r.overrun) out.warnings.push_back(READ_PAST);
    if (wrote_past || static_cast<long>(first) + lines > SCREEN_HEIGHT)
        out.warnings.push_back(WRITE_PAST);
    return out;
}

ChunkReport check_brun(Reader r) {
    ChunkReport out;
    long packets = 0;
    bool wrote_past = false;
    for (int line = 0; line < SCREEN_HEIGHT && !r.overrun; ++line) {
        long position = static_cast<long>(line) * SCREEN_WIDTH;
        uint8_t count = 0;
        if (!r.byte(&count)) break;
        for (int p = 0; p < count; ++p) {
            uint8_t size = 0;
            if (!r.byte(&size)) break;
            const int n = static_cast<int8_t>(size);
            const long written = n >= 0 ? n : -n;
            // The signs are the reverse of check_delta's: positive repeats one byte, negative is
            // followed by that many literal bytes.
            if (!r.take(n >= 0 ? 1 : -n)) break;
            if (written > 0 && position + written > SCREEN_BYTES) wrote_past = true;
            position += written;
            ++packets;
        }
    }
    out.summary = "200 lines, " + plural(packets, "packet", "packets");
    if (r.overrun) out.warnings.push_back(READ_PAST);
    if (wrote_past) out.warnings.push_back(WRITE_PAST);
    return out;
}

}  // namespace

// Callers must allow for null, which stands for a type outside these five.
const char* chunk_type_name(uint16_t type) {
    switch (type) {
        case CHUNK_COLOR:
            return "COLOR";
        case CHUNK_LC:
            return "LC";
        case CHUNK_BLACK:
            return "BLACK";
        case CHUNK_BRUN:
            return "BRUN";
        case CHUNK_COPY:
            return "COPY";
        default:
            return nullptr;
    }
}

ChunkReport check_chunk(uint16_t type, const uint8_t* payload, size_t size) {
    const Reader r{payload, size};
    switch (type) {
        case CHUNK_COLOR:
            return check_colour(r);
        case CHUNK_LC:
            return check_delta(r);
        case CHUNK_BRUN:
            return check_brun(r);
        case CHUNK_BLACK:
            return {"whole picture to colour 0", {}};
        case CHUNK_COPY: {
            ChunkReport out{"whole picture, uncompressed", {}};
            if (size < SCREEN_BYTES)
                out.warnings.push_back("only " + std::to_string(size) +
                                       " of the 64000 bytes of a picture");
            return out;
        }
        default:
            return {"not a picture or palette chunk",
                    {"type " + std::to_string(type) + " is skipped by the player"}};
    }
}
