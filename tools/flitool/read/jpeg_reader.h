// JPEG in through libjpeg-turbo, turned the way its Exif block says it is to be seen.
#ifndef KARVELO_FLITOOL_JPEG_READER_H
#define KARVELO_FLITOOL_JPEG_READER_H

#include <cstddef>
#include <cstdint>

#include "read/source_picture.h"

// The picture of the JPEG in memory; throws ToolError without a name. `notes` may be null.
void decode_jpeg(const uint8_t* data, size_t size, const PictureSink& sink,
                 ReadNotes* notes = nullptr, const ReadOptions& options = {});

#endif
