#include "picture_fixtures.h"

#include <gif_lib.h>
#include <turbojpeg.h>

#include <fstream>
#include <stdexcept>

namespace {

int write_to_vector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

std::vector<uint8_t> jpeg_bytes(const std::vector<uint8_t>& rgb, int width, int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95,
                    0) != 0)
        throw std::runtime_error("cannot make a JPEG");
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

void write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    const std::vector<uint8_t> bytes = jpeg_bytes(rgb, width, height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> exif_block(int orientation, bool big_endian) {
    std::vector<uint8_t> tiff;
    auto put16 = [&](unsigned v) {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        tiff.insert(tiff.end(), big_endian ? std::initializer_list<uint8_t>{hi, lo}
                                           : std::initializer_list<uint8_t>{lo, hi});
    };
    auto put32 = [&](uint32_t v) {
        put16(big_endian ? v >> 16 : v & 0xFFFF);
        put16(big_endian ? v & 0xFFFF : v >> 16);
    };
    const char* order = big_endian ? "MM" : "II";
    tiff.insert(tiff.end(), order, order + 2);
    put16(42);
    put32(8);  // IFD0 right after the header
    put16(2);  // entries: a resolution unit first, then the orientation
    put16(0x0128), put16(3), put32(1), put16(2), put16(0);
    put16(0x0112), put16(3), put32(1), put16(static_cast<unsigned>(orientation)), put16(0);
    put32(0);  // no next IFD
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return block;
}

std::vector<uint8_t> with_app1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

void write_gif(const std::string& path, int width, int height, const std::vector<uint8_t>& palette,
               const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, write_to_vector, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock control{f.disposal, false, f.delay_hundredths, f.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        for (int y = 0; y < f.height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(&f.indices[size_t(y) * f.width]), f.width);
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("cannot make a GIF");
    GifFreeMapObject(map);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
