// PNG in through libpng: any kind of PNG, an animated one handed on to apng_reader.h.
#ifndef KARVELO_FLITOOL_PNG_READER_H
#define KARVELO_FLITOOL_PNG_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "read/source_picture.h"

// Each picture of the PNG in memory (every frame of an animated one); throws ToolError
// without a name. `notes` may be null.
void decode_png(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                const ReadOptions& options = {});

// Each row of a plain PNG as red, green, blue and alpha (4 channels), or without alpha (3) where
// the PNG has none, top to bottom, handed to `sink` as it is read (what each frame of an APNG
// is); the sink may not throw. False with `error` set where libpng cannot read it, perhaps
// after some rows.
using PngRowSink = void (*)(void* context, uint32_t y, const uint8_t* row, int channels);
bool decode_png_rows(const uint8_t* data, size_t size, PngRowSink sink, void* context,
                     std::string* error);

#endif
