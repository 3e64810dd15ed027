// PNG out through libpng: paletted pictures of the screen and RGB pictures of any size.
#include "write/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "picture.h"
#include "read/libpng_errors.h"
#include "tool_error.h"

namespace {

// One PNG in memory: `describe` sets its header and chunks, then `row(y)` gives each of its
// `height` rows. libpng's errors come back as a ToolError.
template <typename Describe, typename Row>
std::vector<uint8_t> encode_png(long height, Describe describe, Row row) {
    std::vector<uint8_t> bytes;
    PngErrorSlot slot{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &slot, on_png_error, on_png_warning);
    if (png == nullptr) throw ToolError("cannot encode PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw ToolError(std::string("cannot encode PNG: ") + slot.message);
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    describe(png, info);
    png_write_info(png, info);
    for (long y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(row(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

std::vector<uint8_t> encode_paletted_png(const uint8_t* indices, const uint8_t* palette,
                                         int16_t speed) {
    std::string speed_text = std::to_string(speed);
    return encode_png(
        SCREEN_HEIGHT,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_color entries[256];
            for (int i = 0; i < 256; ++i)
                entries[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
            png_set_PLTE(png, info, entries, 256);
            png_text text{};
            text.compression = PNG_TEXT_COMPRESSION_NONE;
            text.key = const_cast<png_charp>(PNG_SPEED_KEYWORD);
            text.text = speed_text.data();
            png_set_text(png, info, &text, 1);
            // Indices do not predict one another, so no filter; runs of one index are what
            // there is to find, which the fastest level finds.
            png_set_filter(png, 0, PNG_FILTER_NONE);
            png_set_compression_level(png, 1);
            png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
        },
        [&](long y) { return indices + y * SCREEN_WIDTH; });
}

std::vector<uint8_t> encode_rgb_png(const uint8_t* rgb, long width, long height) {
    return encode_png(
        height,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, static_cast<png_uint_32>(width),
                         static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        },
        [&](long y) { return rgb + y * width * 3; });
}
