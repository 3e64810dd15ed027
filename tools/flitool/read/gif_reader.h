// GIF in through our own parser and LZW decoder, each frame composed onto the canvas.
#ifndef KARVELO_FLITOOL_GIF_READER_H
#define KARVELO_FLITOOL_GIF_READER_H

#include <cstddef>
#include <cstdint>

#include "read/source_picture.h"

// Every frame of the GIF in memory with its delay; throws ToolError without a name. `notes`
// may be null.
void decode_gif(const uint8_t* data, size_t size, const PictureSink& sink,
                ReadNotes* notes = nullptr, const ReadOptions& options = {});

#endif
