// Animated PNG. Debian's libpng reads no APNG chunks of its own, so each frame's control chunk
// (fcTL) and data (the first IDAT, or fdAT) are handed to libpng as a plain PNG of the frame's
// size: IHDR with the frame's width and height, the file's other chunks before its data
// (PLTE, tRNS, gAMA...), the frame's data as IDAT, then IEND. The frames are composed onto the
// canvas with their blend and disposal, as browsers show them.
#ifndef KARVELO_FLITOOL_APNG_READER_H
#define KARVELO_FLITOOL_APNG_READER_H

#include <cstddef>
#include <cstdint>
#include "read/source_picture.h"

// True when the PNG has an animation control chunk (acTL) before its first IDAT.
bool is_animated_png(const uint8_t* data, size_t size);

// Every frame of the animation with its delay; throws ToolError without a name.
void decode_apng(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                 const ReadOptions& options);

#endif
