#include "decoders.h"
#include "hardware.h"
#include "packet_loops.h"
#include "player.h"

void decode_chunks(ScreenDesc* screen, const FrameHeader* frame, FarPtr data, int16_t show) {
    if (show) wait_vertical_retrace();

    // read_frame never hands over more than a heap block holds; a caller that does gets the
    // first 65,535 bytes walked.
    uint32_t whole = frame->size > FRAME_HEADER_SIZE ? frame->size - FRAME_HEADER_SIZE : 0;
    if (whole > 0xFFFF) whole = 0xFFFF;

    // The machine's own chunk loop first; from the chunk it stops before, this one.
    ChunkWalk walk = {data,
                      screen->pixels,
                      screen->colour_map,
                      0,
                      static_cast<uint16_t>(whole),
                      frame->chunks,
                      screen->height,
                      show};
    chunk_loop(&walk);
    if (walk.chunks <= 0) return;
    uint16_t left = walk.left;
    FarPtr chunk = far_advance(data, walk.at);
    for (int16_t i = 0; i < walk.chunks; ++i) {
        if (left < CHUNK_HEADER_SIZE) return;  // not even a chunk header is left
        ChunkHeader header;
        decode_chunk_header(chunk, 0, &header);
        // Only the low 16 bits of a chunk's size find the next chunk.
        const uint16_t size = static_cast<uint16_t>(header.size);
        // A chunk claiming more than the frame holds, or less than its own header, is
        // decoded as far as it lies inside the frame, and the walk ends with it.
        const bool sound = size >= CHUNK_HEADER_SIZE && size <= left;
        uint16_t inside = size <= left ? size : static_cast<uint16_t>(left);
        if (inside < CHUNK_HEADER_SIZE) inside = CHUNK_HEADER_SIZE;
        const FarPtr payload = far_advance(chunk, CHUNK_HEADER_SIZE);
        const uint16_t payload_size = static_cast<uint16_t>(inside - CHUNK_HEADER_SIZE);

        switch (header.type) {
            case CHUNK_COLOR:
                if (show) decode_color_to_dac(payload, payload_size);
                decode_color(payload, payload_size, screen->colour_map);
                break;
            case CHUNK_LC:
                decode_lc(payload, payload_size, screen->pixels);
                break;
            case CHUNK_BLACK:
                decode_black(screen->pixels, SCREEN_BYTES / 2);
                break;
            case CHUNK_BRUN:
                decode_brun(payload, payload_size, screen->pixels, screen->height);
                break;
            case CHUNK_COPY:
                decode_copy(payload, payload_size, screen->pixels, SCREEN_BYTES / 2);
                break;
            default:
                break;  // other chunk types are stepped over
        }

        if (!sound) return;
        left -= size;
        chunk = far_advance(chunk, size);
    }
}
