// PNG through libpng: any kind of PNG in.
#include "read/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fit/fit.h"
#include "picture.h"
#include "read/apng_reader.h"
#include "read/libpng_errors.h"
#include "tool_error.h"
#include "write/png_writer.h"

namespace {

// What a user can do about a damaged picture.
const char* const RESAVE = "; save it again from the program that made it";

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
    bool interlaced = false;
    bool opaque_rgb = false;  // rows of red, green, blue without alpha (rows handed on only)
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

// An 8-bit value with alpha over the background's.
uint8_t over(unsigned value, unsigned alpha, unsigned background) {
    return static_cast<uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

// Where the rows go: kept whole, or each turned to RGB over the background and summed into a
// fitter as it is read, so that a picture of any size takes the memory of a row, or each
// handed on as RGBA (an APNG frame, drawn onto its canvas as it comes). Filled in by the caller
// before setjmp, so that no destructor is skipped by libpng's longjmp.
struct RowTarget {
    bool rgba = false;              // every kind of PNG as red, green, blue, alpha (APNG frames)
    RowFitter* fitter = nullptr;    // stream rows into it; needs a picture that is not interlaced
    PngRowSink row_sink = nullptr;  // or hand them on (rgba); may not throw
    void* row_context = nullptr;
    std::array<uint8_t, 3> background{};
    std::vector<uint8_t>* rows = nullptr;
    std::vector<png_bytep>* row_pointers = nullptr;
    std::vector<uint8_t>* line = nullptr;  // one row as read, and one as RGB
    std::vector<uint8_t>* rgb_line = nullptr;
    std::array<uint8_t, 768>* palette = nullptr;
    std::array<uint8_t, 256>* alpha = nullptr;
    bool transparent = false;
    int bad_index = -1;
};

// The buffers a RowTarget reads into, held by the caller, outside the frame that libpng's
// errors jump out of.
struct RowBuffers {
    std::vector<uint8_t> rows, line, rgb_line;
    std::vector<png_bytep> row_pointers;
    std::array<uint8_t, 768> palette{};
    std::array<uint8_t, 256> alpha{};

    RowTarget target() {
        RowTarget t;
        t.rows = &rows;
        t.row_pointers = &row_pointers;
        t.line = &line;
        t.rgb_line = &rgb_line;
        t.palette = &palette;
        t.alpha = &alpha;
        return t;
    }
};

// One row as libpng gave it to RGB over black; false for an index beyond the palette.
bool row_to_rgb(const Layout& layout, RowTarget* t, const uint8_t* row, uint8_t* rgb) {
    for (png_uint_32 x = 0; x < layout.width; ++x) {
        if (layout.paletted) {
            const uint8_t index = row[x];
            if (index >= layout.entry_count) {
                t->bad_index = index;
                return false;
            }
            const unsigned a = (*t->alpha)[index];
            t->transparent = t->transparent || a != 255;
            for (int c = 0; c < 3; ++c)
                rgb[3 * x + c] = over((*t->palette)[3 * index + c], a, t->background[c]);
        } else {
            const uint8_t* v = &row[4 * x];
            t->transparent = t->transparent || v[3] != 255;
            for (int c = 0; c < 3; ++c) rgb[3 * x + c] = over(v[c], v[3], t->background[c]);
        }
    }
    return true;
}

// How libpng is to give the rows: paletted as indices (the palette and its alpha kept),
// any other kind as RGBA, or RGB where rows are handed on of a picture without alpha. Called
// inside read_png's setjmp; holds nothing that needs destroying.
void set_transforms(png_structp png, png_infop info, Layout* layout, RowTarget* target) {
    layout->paletted = !target->rgba && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (layout->paletted) {
        png_get_PLTE(png, info, &layout->entries, &layout->entry_count);
        for (int i = 0; i < layout->entry_count && i < 256; ++i) {
            (*target->palette)[3 * i] = layout->entries[i].red;
            (*target->palette)[3 * i + 1] = layout->entries[i].green;
            (*target->palette)[3 * i + 2] = layout->entries[i].blue;
        }
        target->alpha->fill(255);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_get_tRNS(png, info, &layout->alphas, &layout->alpha_count, nullptr);
            for (int i = 0; i < layout->alpha_count && i < 256; ++i)
                (*target->alpha)[i] = layout->alphas[i];
        }
        png_set_packing(png);  // one index a byte, whatever the bit depth
    } else {
        png_set_expand(png);  // palettes, low bit depths, and tRNS as alpha
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        // Rows handed on of a picture that has no alpha are handed on without it.
        layout->opaque_rgb = target->row_sink != nullptr &&
                             png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
                             !png_get_valid(png, info, PNG_INFO_tRNS);
        if (!layout->opaque_rgb) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
}

// The rows read: streamed into the fitter or the row sink, or held whole.
void read_rows(png_structp png, const Layout& layout, RowTarget* target, size_t stride,
               bool stream) {
    if (stream) {
        target->line->resize(stride);
        target->rgb_line->resize(3 * size_t{layout.width});
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            png_read_row(png, target->line->data(), nullptr);
            if (target->row_sink) {
                target->row_sink(target->row_context, y, target->line->data(),
                                 layout.opaque_rgb ? 3 : 4);
                continue;
            }
            if (!target->fitter->wants(y)) continue;
            if (!row_to_rgb(layout, target, target->line->data(), target->rgb_line->data()))
                png_error(png, "bad index");
            target->fitter->add_row(y, target->rgb_line->data());
        }
    } else {
        target->rows->resize(stride * layout.height);
        target->row_pointers->resize(layout.height);
        for (png_uint_32 y = 0; y < layout.height; ++y)
            (*target->row_pointers)[y] = &(*target->rows)[y * stride];
        png_read_image(png, target->row_pointers->data());
    }
}

// Everything libpng touches lives in the caller's frame, made before setjmp, so the longjmp
// of an error skips no destructor. Returns false with `slot` filled on a libpng error.
// `prepare` is called once the size is known and before any room is made for pixels; it may
// not throw, and says by its result whether the rows are to be streamed (1), held whole (0),
// or not read at all (-1).
bool read_png(MemoryReader* reader, PngErrorSlot* slot, Layout* layout, RowTarget* target,
              int (*prepare)(const Layout&, void*), void* context) {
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
    // No limit on the sides: rows are read one at a time where the picture is large.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
#ifdef PNG_IGNORE_ADLER32
    // An APNG frame's data is checked by its chunks' CRCs before it is handed here; zlib's own
    // sum over the decoded bytes would be a second pass over all of them.
    if (target->row_sink) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    layout->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_textp texts = nullptr;
    int text_count = 0;
    png_get_text(png, info, &texts, &text_count);
    layout->fli_speed = speed_in(texts, text_count);
    set_transforms(png, info, layout, target);
    const int how = prepare(*layout, context);
    if (how < 0) png_error(png, "refused");
    const bool stream = how == 1;
    if (!stream && layout->interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = (layout->paletted     ? 1
                           : layout->opaque_rgb ? 3
                                                : 4) *
                          size_t{layout->width};
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unsupported pixel layout");
    read_rows(png, *layout, target, stride, stream);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PrepareContext {
    const ReadOptions* options;
    std::optional<RowFitter>* fitter;
    RowTarget* target;
    std::string refusal;  // set when the picture cannot be read; nothing is then allocated
};

int prepare_rows(const Layout& layout, void* context) {
    auto* c = static_cast<PrepareContext*>(context);
    const long long pixels = static_cast<long long>(layout.width) * layout.height;
    const bool screen = layout.width == SCREEN_WIDTH && layout.height == SCREEN_HEIGHT;
    if (c->target->row_sink && !layout.interlaced) {
        reserve_decoding(8 * static_cast<long long>(layout.width));
        return 1;
    }
    if (c->options->fit && !screen && !layout.interlaced && !c->target->rgba) {
        try {
            c->fitter->emplace(layout.width, layout.height, *c->options->fit, c->options->style);
        } catch (...) {
            c->refusal = "out of memory";
            return -1;
        }
        c->target->fitter = &**c->fitter;
        reserve_decoding(8 * static_cast<long long>(layout.width));
        return 1;
    }
    if (pixels > MAX_SOURCE_PIXELS) {
        c->refusal = std::string(layout.interlaced ? "an interlaced PNG" : "a PNG") + " of " +
                     std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                     " pixels, more than the 67 million that flitool holds at once" +
                     (layout.interlaced ? "; save it without interlacing, or scale it down"
                                        : "; scale it down first");
        return -1;
    }
    reserve_decoding(8 * pixels);
    return 0;
}

// The PNG with `prepare`'s refusal thrown before any pixel is read, and libpng's errors as
// damage.
void read_or_throw(MemoryReader* reader, Layout* layout, RowTarget* target,
                   PrepareContext* context) {
    PngErrorSlot slot{};
    const bool ok = read_png(reader, &slot, layout, target, prepare_rows, context);
    if (!context->refusal.empty()) throw ToolError(context->refusal);
    if (target->bad_index >= 0)
        throw ToolError("a pixel uses colour " + std::to_string(target->bad_index) +
                        ", beyond the file's palette of " + std::to_string(layout->entry_count) +
                        RESAVE);
    if (!ok) throw ToolError(std::string("damaged PNG file (") + slot.message + ")" + RESAVE);
}

}  // namespace

bool decode_png_rows(const uint8_t* data, size_t size, PngRowSink sink, void* context,
                     std::string* error) {
    MemoryReader reader{data, size, 0};
    Layout layout;
    RowBuffers buffers;
    const std::vector<uint8_t>& rows = buffers.rows;
    RowTarget target = buffers.target();
    target.rgba = true;
    target.row_sink = sink;
    target.row_context = context;
    ReadOptions none;
    std::optional<RowFitter> fitter;
    PrepareContext prepare{&none, &fitter, &target, {}};
    try {
        read_or_throw(&reader, &layout, &target, &prepare);
    } catch (const ToolError& e) {
        // A frame's fault is told as part of the animation's, with its own advice.
        *error = e.what();
        if (const size_t at = error->find(RESAVE); at != std::string::npos) error->resize(at);
        return false;
    }
    // An interlaced frame is held whole, then handed on row by row.
    const int channels = layout.opaque_rgb ? 3 : 4;
    if (!rows.empty())
        for (png_uint_32 y = 0; y < layout.height; ++y)
            sink(context, y, &rows[size_t(y) * size_t(channels) * size_t(layout.width)], channels);
    return true;
}

void decode_png(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                const ReadOptions& options) {
    // An animation that cannot be played as it stands gives its first picture, which any PNG
    // reader shows; decode_apng has said why.
    if (is_animated_png(data, size) && decode_apng(data, size, sink, notes, options)) return;
    MemoryReader reader{data, size, 0};
    Layout layout;
    RowBuffers buffers;
    std::vector<uint8_t>& rows = buffers.rows;
    std::array<uint8_t, 768>& palette = buffers.palette;
    const std::array<uint8_t, 256>& alpha = buffers.alpha;
    RowTarget target = buffers.target();
    target.background = options.style.background;
    std::optional<RowFitter> fitter;
    PrepareContext context{&options, &fitter, &target, {}};
    read_or_throw(&reader, &layout, &target, &context);

    SourcePicture picture;
    picture.fli_speed = layout.fli_speed;
    if (fitter) {
        picture.width = SCREEN_WIDTH;
        picture.height = SCREEN_HEIGHT;
        picture.rgb = fitter->result();
        if (target.transparent && notes) notes->transparency = true;
        sink(std::move(picture));
        return;
    }
    picture.width = static_cast<int>(layout.width);
    picture.height = static_cast<int>(layout.height);
    const size_t pixels = size_t{layout.width} * layout.height;
    picture.rgb.resize(3 * pixels);
    const size_t stride = layout.paletted ? layout.width : 4 * size_t{layout.width};
    for (png_uint_32 y = 0; y < layout.height; ++y)
        if (!row_to_rgb(layout, &target, &rows[y * stride],
                        &picture.rgb[3 * y * size_t{layout.width}]))
            throw ToolError("a pixel uses colour " + std::to_string(target.bad_index) +
                            ", beyond the file's palette of " + std::to_string(layout.entry_count) +
                            RESAVE);
    if (layout.paletted) {
        // Transparent entries become their colour over the background; the indices stay.
        for (int i = 0; i < layout.entry_count; ++i)
            for (int c = 0; c < 3; ++c)
                palette[3 * i + c] =
                    over(palette[3 * i + c], alpha[i], target.background[size_t(c)]);
        picture.paletted = true;
        picture.palette = palette;
        picture.palette_entries = layout.entry_count;
        picture.indices = std::move(rows);
    }
    if (target.transparent && notes) notes->transparency = true;
    sink(std::move(picture));
}
