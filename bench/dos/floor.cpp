// FLOOR.COM's decoder: floor_frame (floor.S) behind the harness's call.
#include "player.h"

// The harness's call (tests/dos/programs/decode_held.h).
void decode_held(ScreenDesc* screen, const FrameHeader* frame, FarPtr data);

extern "C" void floor_frame(FarPtr data, uint32_t chunks, uint32_t colour_map);

void decode_held(ScreenDesc* screen, const FrameHeader* frame, FarPtr data) {
    floor_frame(data, static_cast<uint16_t>(frame->chunks), screen->colour_map.offset);
}
