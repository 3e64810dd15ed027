// Animated PNG. Debian's libpng reads no APNG chunks of its own, so each frame's control chunk
// (fcTL) and data (the first IDAT, or fdAT) are handed to libpng as a plain PNG of the frame's
// size: IHDR with the frame's width and height, the file's other chunks before its data
// (PLTE, tRNS, gAMA...), the frame's data as IDAT, then IEND. Each frame is decoded once, row by
// row into its rectangle of the canvas (canvas.h), with its blend and disposal.
#ifndef KARVELO_FLITOOL_APNG_READER_H
#define KARVELO_FLITOOL_APNG_READER_H

#include <cstddef>
#include <cstdint>
#include "read/source_picture.h"

// True when the PNG has an animation control chunk (acTL) before its first IDAT.
bool is_animated_png(const uint8_t* data, size_t size);

// Every frame of the animation with its delay, true; or false, with a warning in `notes` naming
// the fault, where the animation breaks the format's rules (frame sequence numbers out of
// order, missing or repeated; frame counts that disagree; a second acTL) or its first frame
// cannot be decoded, and only its default picture is to be shown, read as a plain PNG.
// Throws ToolError without a name where the animation is beyond flitool's limits
// (check_animation_budget).
bool decode_apng(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                 const ReadOptions& options);

#endif
