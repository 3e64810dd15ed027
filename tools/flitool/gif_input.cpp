// GIF through giflib, read record by record so that each frame is composed onto the canvas
// (transparency, disposal) and handed on before the next is read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "source_picture.h"
#include "tool_error.h"

namespace {

// A cursor over the file's bytes for giflib's read callback. `at` stays at or below `size`, so
// `size - at` cannot wrap round.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Hands giflib the next `length` bytes, or as many as are left; a negative length counts as 0. A
// count short of `length` is how giflib learns that the file has ended, and it reports that as a
// read error.
int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length < 0 ? 0 : length), r->size - r->at);
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

// Closes the decoder on every way out of decode_gif, exceptions included. The close error is
// dropped, since a deleter has nowhere to report it.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// GifErrorString returns null for a code it does not know, hence the fallback text.
[[noreturn]] void damaged(int error) {
    const char* why = GifErrorString(error);
    throw ToolError(std::string("damaged GIF file (") + (why ? why : "unknown error") + ")");
}

constexpr long MAX_GIF_FRAMES = 32767;

// Browsers show a delay of 0 or 1 hundredths as a tenth of a second; so does flitool.
int delay_ms(int hundredths) {
    return hundredths < 2 ? 100 : 10 * hundredths;
}

}  // namespace

// Frames go to the sink as they are composed, so it may already hold earlier ones when a later
// record turns out damaged and this throws.
void decode_gif(const uint8_t* data, size_t size, const PictureSink& sink) {
    MemoryReader reader{data, size, 0};
    int error = 0;
    // giflib keeps the address of `reader`, which is therefore declared before `gif` and outlives
    // it.
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_from_memory, &error));
    if (!gif) damaged(error);
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    check_source_size(width, height);
    reserve_decoding(width, height);
    const size_t pixels = size_t(width) * size_t(height);
    // Red, green, blue and whether the pixel has been drawn: the canvas starts transparent,
    // which shows as black.
    std::vector<uint8_t> canvas(4 * pixels, 0);
    std::vector<uint8_t> saved;
    // Timing, disposal and transparency come in an extension ahead of the image they govern, so
    // they wait here until that image is read.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifPixelType> line;
    long frames = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) damaged(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) damaged(gif->Error);
            // The first byte of `block` is its length and the data follow it; the control fields
            // take up 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            // The remaining sub-blocks have to be read up to the null that ends them, or the next
            // record would be looked for in the middle of this one.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) damaged(gif->Error);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) damaged(gif->Error);
        if (++frames > MAX_GIF_FRAMES) throw ToolError("more than 32767 frames in the GIF file");
        const GifImageDesc& desc = gif->Image;
        // A frame's own colour map takes precedence over the one shared by the whole file.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr) throw ToolError("damaged GIF file (a frame without colours)");
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > MAX_SOURCE_SIDE)
            throw ToolError("damaged GIF file (a frame of no size)");
        // The copy must be made before this frame is drawn, as it is what the canvas returns to
        // afterwards.
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        line.resize(static_cast<size_t>(desc.Width));
        // Interlaced rows come as every 8th from 0, every 8th from 4, every 4th from 2, then
        // every 2nd from 1.
        static const int first[] = {0, 4, 2, 1};
        static const int step[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        // An interlaced frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. A
        // plain one takes a single pass in steps of 1.
        for (int pass = 0; pass < passes; ++pass) {
            for (int row = desc.Interlace ? first[pass] : 0; row < desc.Height;
                 row += desc.Interlace ? step[pass] : 1) {
                // Rows outside the canvas are decoded too, because the compressed rows can only be
                // read in sequence.
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    damaged(gif->Error);
                const long y = long{desc.Top} + row;
                if (y < 0 || y >= height) continue;
                for (int col = 0; col < desc.Width; ++col) {
                    const long x = long{desc.Left} + col;
                    const int index = line[static_cast<size_t>(col)];
                    // A transparent pixel leaves what earlier frames drew. NO_TRANSPARENT_COLOR is
                    // negative, so without a transparent colour no index matches it.
                    if (x < 0 || x >= width || index == control.TransparentColor) continue;
                    uint8_t* out = &canvas[4 * (size_t(y) * size_t(width) + size_t(x))];
                    if (index < map->ColorCount) {
                        const GifColorType& c = map->Colors[index];
                        out[0] = c.Red;
                        out[1] = c.Green;
                        out[2] = c.Blue;
                    } else {
                        // An index beyond the colour map is drawn as opaque black instead of
                        // reading past the map.
                        out[0] = out[1] = out[2] = 0;
                    }
                    out[3] = 1;
                }
            }
        }
        // The picture is taken before disposal, which only prepares the canvas for the next frame.
        SourcePicture picture;
        picture.width = width;
        picture.height = height;
        picture.rgb.resize(3 * pixels);
        for (size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < 3; ++c)
                picture.rgb[3 * p + c] = canvas[4 * p + 3] ? canvas[4 * p + c] : 0;
        picture.delay_ms = delay_ms(control.DelayTime);
        sink(std::move(picture));

        // The frame's rectangle, clipped to the canvas, goes back to undrawn and not to the file's
        // background colour. On a canvas 100 wide, a frame at 90 of width 20 clears columns 90 to
        // 99.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (long y = std::max(0L, long{desc.Top});
                 y < std::min<long>(height, long{desc.Top} + desc.Height); ++y)
                for (long x = std::max(0L, long{desc.Left});
                     x < std::min<long>(width, long{desc.Left} + desc.Width); ++x)
                    std::memset(&canvas[4 * (size_t(y) * size_t(width) + size_t(x))], 0, 4);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
            canvas.swap(saved);
        }
        // Control data hold for one image only; without this, a frame lacking its own would
        // inherit the last delay and transparent colour.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (frames == 0) throw ToolError("a GIF file without a picture");
}
