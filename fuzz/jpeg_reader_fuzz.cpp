// The JPEG reader of flitool make: any bytes give one whole picture, turned as its Exif block
// says, or a ToolError; the Exif reader reads any bytes, decodable or not, and gives one of
// the eight orientations. The last byte chooses whether the picture is wanted at its own size
// or fitted, which decodes at a DCT scale that covers the screen; CMYK and damaged files take
// their own paths. Pictures of more than a million pixels are left out, so that the time goes
// on the decoding.
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "read/exif_orientation.h"
#include "read/jpeg_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Orientation orientation = jpeg_orientation(data, size);
    fuzzing::require(orientation >= Orientation::normal && orientation <= Orientation::turned_left,
                     "an orientation out of range");
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const bool large = tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width,
                                           &height, &subsampling, &colourspace) == 0 &&
                       long{width} * height > 1000000;
    tjDestroy(handle);
    if (large) return 0;
    ReadOptions options;
    if (size > 0 && (data[size - 1] & 1)) options.fit = FitMode::bars;
    ReadNotes notes;
    try {
        decode_jpeg(
            data, size,
            [&](SourcePicture&& p) {
                fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                                 "a JPEG picture is not its size");
                fuzzing::require(options.fit || long{p.width} * p.height == long{width} * height,
                                 "a JPEG picture wanted whole is not its header's size");
            },
            &notes, options);
    } catch (const ToolError&) {
    }
    fuzzing::require(notes.warnings.size() <= 1, "more than one warning for a JPEG file");
    return 0;
}
