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

// A plain PNG at its own size as red, green, blue, alpha: what each frame of an APNG is.
// False with `error` set where libpng cannot read it.
bool decode_png_rgba(const uint8_t* data, size_t size, std::vector<uint8_t>* rgba, int* width,
                     int* height, std::string* error);

#endif
