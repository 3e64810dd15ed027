// The JPEG reader of flitool make: any bytes give one whole picture, turned as its Exif block
// says, or a ToolError; the Exif reader reads any bytes, decodable or not, and gives one of
// the eight orientations. Pictures of more than a million pixels are left out, so that the
// time goes on the decoding.
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>

#include "exif_orientation.h"
#include "fuzz_input.h"
#include "source_picture.h"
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
    try {
        decode_jpeg(data, size, [](SourcePicture&& p) {
            fuzzing::require(p.rgb.size() == 3 * size_t(p.width) * size_t(p.height),
                             "a JPEG picture is not its header's size");
        });
    } catch (const ToolError&) {
    }
    return 0;
}
