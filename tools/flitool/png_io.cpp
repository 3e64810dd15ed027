// PNG through libpng: any kind of PNG in, paletted PNG out.
#include "png_io.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "picture.h"
#include "source_picture.h"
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

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep out, size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > r->size - r->at) png_error(png, "the file ends inside the picture");
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
}

// What the rows are once libpng has read them.
struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool paletted = false;  // one index a byte; otherwise red, green, blue, alpha
    png_colorp entries = nullptr;
    int entry_count = 0;
    png_bytep alphas = nullptr;  // of palette entries, from tRNS
    int alpha_count = 0;
    int fli_speed = -1;  // from the text chunk flitool frames writes
};

// The speed in the text chunk flitool frames writes, or -1: any text at all may be there.
int speed_in(png_const_textp texts, int count) {
    for (int t = 0; t < count; ++t) {
        if (std::strcmp(texts[t].key, PNG_SPEED_KEYWORD) != 0 || texts[t].text == nullptr) continue;
        const char* s = texts[t].text;
        const bool negative = *s == '-';
        if (negative) ++s;
        long value = 0;
        int digits = 0;
        for (; *s >= '0' && *s <= '9' && digits < 6; ++s, ++digits) value = 10 * value + (*s - '0');
        if (*s != 0 || digits == 0 || value > 32767) return -1;
        return negative ? 0 : static_cast<int>(value);  // karvelo plays below 0 as 0
    }
    return -1;
}

// Everything libpng touches lives in the caller's frame, made before setjmp, so the longjmp
// of an error skips no destructor. Returns false with `slot` filled on a libpng error.
// `rows` is resized between the header and the pixels, which libpng cannot interrupt.
bool read_png(MemoryReader* reader, PngErrorSlot* slot, Layout* layout, std::vector<uint8_t>* rows,
              std::vector<png_bytep>* row_pointers, std::array<uint8_t, 768>* palette,
              std::array<uint8_t, 256>* alpha) {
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
    png_set_read_fn(png, reader, read_from_memory);
    png_set_user_limits(png, MAX_SOURCE_SIDE, MAX_SOURCE_SIDE);
    png_read_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    if (static_cast<long>(layout->width) * layout->height > MAX_SOURCE_PIXELS)
        png_error(png, "the picture has more than 64 million pixels");
    reserve_decoding(static_cast<long>(layout->width), static_cast<long>(layout->height));
    png_textp texts = nullptr;
    int text_count = 0;
    png_get_text(png, info, &texts, &text_count);
    layout->fli_speed = speed_in(texts, text_count);
    layout->paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (layout->paletted) {
        png_get_PLTE(png, info, &layout->entries, &layout->entry_count);
        for (int i = 0; i < layout->entry_count && i < 256; ++i) {
            (*palette)[3 * i] = layout->entries[i].red;
            (*palette)[3 * i + 1] = layout->entries[i].green;
            (*palette)[3 * i + 2] = layout->entries[i].blue;
        }
        alpha->fill(255);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_get_tRNS(png, info, &layout->alphas, &layout->alpha_count, nullptr);
            for (int i = 0; i < layout->alpha_count && i < 256; ++i)
                (*alpha)[i] = layout->alphas[i];
        }
        png_set_packing(png);  // one index a byte, whatever the bit depth
    } else {
        png_set_expand(png);  // low bit depths, and tRNS as alpha
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = layout->paletted ? layout->width : 4 * size_t{layout->width};
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unsupported pixel layout");
    rows->resize(stride * layout->height);
    row_pointers->resize(layout->height);
    for (png_uint_32 y = 0; y < layout->height; ++y) (*row_pointers)[y] = &(*rows)[y * stride];
    png_read_image(png, row_pointers->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// An 8-bit value with alpha over black.
uint8_t over_black(unsigned value, unsigned alpha) {
    return static_cast<uint8_t>((value * alpha + 127) / 255);
}

}  // namespace

void decode_png(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes) {
    MemoryReader reader{data, size, 0};
    PngErrorSlot slot{};
    Layout layout;
    std::vector<uint8_t> rows;
    std::vector<png_bytep> row_pointers;
    std::array<uint8_t, 768> palette{};
    std::array<uint8_t, 256> alpha{};
    if (!read_png(&reader, &slot, &layout, &rows, &row_pointers, &palette, &alpha))
        throw ToolError(std::string("damaged PNG file (") + slot.message + ")");

    SourcePicture picture;
    picture.width = static_cast<int>(layout.width);
    picture.height = static_cast<int>(layout.height);
    picture.fli_speed = layout.fli_speed;
    const size_t pixels = size_t{layout.width} * layout.height;
    picture.rgb.resize(3 * pixels);
    bool transparent = false;
    if (layout.paletted) {
        for (uint8_t index : rows)
            if (index >= layout.entry_count)
                throw ToolError("a pixel uses colour " + std::to_string(index) +
                                ", beyond the file's palette of " +
                                std::to_string(layout.entry_count));
        // Transparent entries become their colour over black; the indices stay as they are.
        for (int i = 0; i < layout.entry_count; ++i) {
            if (alpha[i] == 255) continue;
            transparent = true;
            for (int c = 0; c < 3; ++c)
                palette[3 * i + c] = over_black(palette[3 * i + c], alpha[i]);
        }
        for (size_t p = 0; p < pixels; ++p)
            std::memcpy(&picture.rgb[3 * p], &palette[3 * rows[p]], 3);
        picture.paletted = true;
        picture.palette = palette;
        picture.palette_entries = layout.entry_count;
        picture.indices = std::move(rows);
    } else {
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* v = &rows[4 * p];
            const unsigned a = v[3];
            transparent = transparent || a != 255;
            for (int c = 0; c < 3; ++c) picture.rgb[3 * p + c] = over_black(v[c], a);
        }
    }
    if (transparent && notes) notes->transparency = true;
    sink(std::move(picture));
}

std::vector<uint8_t> encode_paletted_png(const uint8_t* indices, const uint8_t* palette,
                                         int16_t speed) {
    std::vector<uint8_t> bytes;
    std::string speed_text = std::to_string(speed);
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
    png_set_IHDR(png, info, PICTURE_WIDTH, PICTURE_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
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
    // Indices do not predict one another, so no filter; runs of one index are what there is
    // to find, which the fastest level finds.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_write_info(png, info);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        png_write_row(png, const_cast<png_bytep>(indices + y * PICTURE_WIDTH));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}
