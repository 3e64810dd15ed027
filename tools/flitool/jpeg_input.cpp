// JPEG through libjpeg-turbo's TurboJPEG interface, which reports errors by return value,
// turned the way its Exif block says it is to be seen.
#include <turbojpeg.h>

#include <memory>

#include "exif_orientation.h"
#include "source_picture.h"
#include "tool_error.h"

namespace {

struct Closer {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

void decode_jpeg(const uint8_t* data, size_t size, const PictureSink& sink) {
    std::unique_ptr<void, Closer> handle(tjInitDecompress());
    if (!handle) throw ToolError("cannot start the JPEG decoder");
    if (size > 0xFFFFFFFFu) throw ToolError("a JPEG file of more than 4 GiB");
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    const auto bytes = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle.get(), data, bytes, &width, &height, &subsampling,
                            &colourspace) != 0)
        throw ToolError(std::string("damaged JPEG file (") + tjGetErrorStr2(handle.get()) + ")");
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        throw ToolError("a CMYK JPEG file; save it as RGB first");
    check_source_size(width, height);
    reserve_decoding(width, height);
    SourcePicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(3 * size_t(width) * size_t(height));
    // Many scans of nothing are how a small file keeps a decoder busy for minutes.
    if (tjDecompress2(handle.get(), data, bytes, picture.rgb.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(handle.get()) == TJERR_FATAL)
        throw ToolError(std::string("damaged JPEG file (") + tjGetErrorStr2(handle.get()) + ")");
    orient(picture, jpeg_orientation(data, size));
    sink(std::move(picture));
}
