#include "png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "picture.h"
#include "tool_error.h"

namespace {

// libpng reports errors by longjmp; the message is kept here so that the C++ side can throw
// once it is back in its own frame.
struct PngErrorSlot {
    char message[200];
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* slot = static_cast<PngErrorSlot*>(png_get_error_ptr(png));
    std::snprintf(slot->message, sizeof slot->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Everything libpng touches lives in the caller's frame, made before setjmp, so the longjmp
// of an error skips no destructor. Returns false with `slot` filled on a libpng error.
bool read_rows(FILE* file, PngErrorSlot* slot, PngFrame* frame, png_uint_32* width,
               png_uint_32* height, uint8_t* rows, png_bytep* row_pointers) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, slot, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(slot->message, sizeof slot->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    if (*width != PICTURE_WIDTH || *height != PICTURE_HEIGHT) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;  // the caller names the size
    }
    const int colour_type = png_get_color_type(png, info);
    frame->paletted = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (frame->paletted) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        frame->palette_entries = count;
        for (int i = 0; i < count && i < 256; ++i) {
            frame->palette[3 * i] = entries[i].red;
            frame->palette[3 * i + 1] = entries[i].green;
            frame->palette[3 * i + 2] = entries[i].blue;
        }
        png_set_packing(png);  // one index a byte, whatever the bit depth
    } else {
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = frame->paletted ? PICTURE_WIDTH : 3 * PICTURE_WIDTH;
    if (png_get_rowbytes(png, info) != stride) {
        std::snprintf(slot->message, sizeof slot->message, "unsupported pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int y = 0; y < PICTURE_HEIGHT; ++y) row_pointers[y] = rows + y * stride;
    png_read_image(png, row_pointers);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngFrame read_png_frame(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw ToolError(path + ": is a directory");
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ToolError(path + ": " + std::strerror(errno));
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw ToolError(path + ": not a PNG file");
    std::rewind(file.get());

    PngFrame frame;
    PngErrorSlot slot{};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<uint8_t> rows(3 * PICTURE_PIXELS);
    std::vector<png_bytep> row_pointers(PICTURE_HEIGHT);
    if (!read_rows(file.get(), &slot, &frame, &width, &height, rows.data(), row_pointers.data()))
        throw ToolError(path + ": damaged PNG file (" + slot.message + ")");
    if (width != PICTURE_WIDTH || height != PICTURE_HEIGHT)
        throw ToolError(path + ": the picture is " + std::to_string(width) + "x" +
                        std::to_string(height) + ", not 320x200");
    if (frame.paletted) {
        rows.resize(PICTURE_PIXELS);
        for (uint8_t index : rows)
            if (index >= frame.palette_entries)
                throw ToolError(path + ": a pixel uses colour " + std::to_string(index) +
                                ", beyond the file's palette of " +
                                std::to_string(frame.palette_entries));
        frame.indices = std::move(rows);
    } else {
        frame.rgb = std::move(rows);
    }
    return frame;
}

std::vector<uint8_t> encode_rgb_png(const std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = PICTURE_WIDTH;
    image.height = PICTURE_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        throw ToolError(std::string("cannot encode PNG: ") + image.message);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
        throw ToolError(std::string("cannot encode PNG: ") + image.message);
    bytes.resize(size);
    return bytes;
}
