// GIF, read by our own parser and LZW decoder so that whatever the file holds that can be
// decoded is: LZW code sizes up to 11 (codes of 12 bits), a file that ends without its
// trailer or inside a frame, bytes after the data (a second GIF appended), no colour table.
// The file's structure is walked first without decoding, so that the work a GIF asks for is
// known, and refused, before any of it is done. Each frame is then composed onto the canvas
// (transparency, disposal) and, when the pictures are wanted fitted, only the rectangle it
// changed is fitted again.
#include "read/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "fit/fit.h"
#include "fli.h"
#include "read/source_picture.h"
#include "tool_error.h"

namespace {

constexpr long MAX_GIF_FRAMES = 32767;

struct GifFrame {
    long left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    const uint8_t* colours = nullptr;  // 3 bytes an entry; null for the global table
    int colour_count = 0;
    size_t data = 0;  // the LZW code size byte
    int delay_ms = 100;
    int disposal = 0;
    int transparent = -1;
};

// Browsers show a delay of 0 or 1 hundredths as a tenth of a second; so does flitool.
int delay_ms(int hundredths) {
    return hundredths < 2 ? 100 : 10 * hundredths;
}

// The GIF's records up to its trailer or as far as they can be followed.
struct GifLayout {
    long width = 0, height = 0;
    const uint8_t* colours = nullptr;
    int colour_count = 0;
    std::vector<GifFrame> frames;
    std::string stopped;  // why the records could not be followed to the trailer, if so
};

// Skips data sub-blocks from `at`; false when the file ends first.
bool skip_blocks(const uint8_t* data, size_t size, size_t* at) {
    while (*at < size) {
        const size_t length = data[*at];
        ++*at;
        if (length == 0) return true;
        if (size - *at < length) {
            *at = size;
            return false;
        }
        *at += length;
    }
    return false;
}

GifLayout walk(const uint8_t* data, size_t size) {
    GifLayout g;
    if (size < 13) throw ToolError("damaged GIF file (cut short inside its header)");
    g.width = get_le16(data + 6);
    g.height = get_le16(data + 8);
    const uint8_t flags = data[10];
    size_t at = 13;
    if (flags & 0x80) {
        g.colour_count = 2 << (flags & 7);
        if (size - at < size_t(3) * g.colour_count)
            throw ToolError("damaged GIF file (cut short inside its colour table)");
        g.colours = data + at;
        at += size_t(3) * g.colour_count;
    }
    GifFrame next;  // what the latest control block says of the next frame
    const auto frame_name = [&] { return "frame " + std::to_string(g.frames.size() + 1); };
    while (at < size) {
        const uint8_t kind = data[at];
        if (kind == 0x3B) {
            if (size - at > 6 && std::memcmp(data + at + 1, "GIF8", 4) == 0)
                g.stopped = "a second GIF follows the first; only the first is read";
            return g;
        }
        if (kind == 0x21) {
            if (size - at < 2) break;
            const uint8_t label = data[at + 1];
            at += 2;
            if (label == 0xF9 && at < size && data[at] >= 4 && size - at >= 5) {
                const uint8_t packed = data[at + 1];
                next.disposal = (packed >> 2) & 7;
                next.delay_ms = delay_ms(get_le16(data + at + 2));
                next.transparent = (packed & 1) ? data[at + 4] : -1;
            }
            if (!skip_blocks(data, size, &at)) {
                g.stopped = "the file ends inside an extension after " +
                            std::to_string(g.frames.size()) + " frames";
                return g;
            }
            continue;
        }
        if (kind == 0x2C) {
            if (size - at < 10) {
                g.stopped = "the file ends inside the header of " + frame_name();
                return g;
            }
            GifFrame f = next;
            f.left = get_le16(data + at + 1);
            f.top = get_le16(data + at + 3);
            f.width = get_le16(data + at + 5);
            f.height = get_le16(data + at + 7);
            const uint8_t packed = data[at + 9];
            f.interlaced = packed & 0x40;
            at += 10;
            if (packed & 0x80) {
                f.colour_count = 2 << (packed & 7);
                if (size - at < size_t(3) * f.colour_count) {
                    g.stopped = "the file ends inside the colour table of " + frame_name();
                    return g;
                }
                f.colours = data + at;
                at += size_t(3) * f.colour_count;
            }
            if (at >= size) {
                g.stopped = "the file ends before the pixels of " + frame_name();
                return g;
            }
            f.data = at++;
            const bool whole = skip_blocks(data, size, &at);
            const std::string name = frame_name();
            if (g.frames.size() == MAX_GIF_FRAMES)
                throw ToolError(
                    "more than 32767 frames in the GIF file, more than an FLI "
                    "file holds");
            g.frames.push_back(f);
            next = GifFrame();
            if (!whole) {
                g.stopped = "the file ends inside " + name + "; it is read as far as it goes";
                return g;
            }
            continue;
        }
        if (size - at >= 6 && std::memcmp(data + at, "GIF8", 4) == 0)
            g.stopped = "a second GIF follows the first; only the first is read";
        else
            g.stopped = "the records stop making sense after " + std::to_string(g.frames.size()) +
                        " frames; the rest of the file is not read";
        return g;
    }
    // The file ends between records, without the trailer: what it holds is whole.
    return g;
}

// LZW codes from the frame's data sub-blocks into `out` (its rectangle's indices in the
// order they are stored). Returns how many indices it gave; fewer than wanted where the data
// end early or hold a code that cannot be.
size_t decode_lzw(const uint8_t* data, size_t size, size_t at, int min_bits, uint8_t* out,
                  size_t wanted) {
    if (min_bits < 1 || min_bits > 11) return 0;
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t first_of[4096];
    uint16_t length[4096];
    uint8_t stack[4096];
    const int clear = 1 << min_bits;
    const int end = clear + 1;
    for (int c = 0; c < clear; ++c) {
        suffix[c] = static_cast<uint8_t>(c);
        first_of[c] = static_cast<uint8_t>(c);
        length[c] = 1;
        prefix[c] = 0;
    }
    int bits = min_bits + 1;
    int next = clear + 2;
    int previous = -1;
    uint32_t buffer = 0;
    int held = 0;
    size_t block_left = 0;
    size_t done = 0;
    while (done < wanted) {
        while (held < bits) {
            if (block_left == 0) {
                if (at >= size) return done;
                block_left = data[at++];
                if (block_left == 0) return done;
            }
            if (at >= size) return done;
            buffer |= uint32_t{data[at++]} << held;
            held += 8;
            --block_left;
        }
        const int code = static_cast<int>(buffer & ((1u << bits) - 1));
        buffer >>= bits;
        held -= bits;
        if (code == clear) {
            bits = min_bits + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return done;
        if (code > next || (code == next && previous < 0)) return done;
        int emit = code;
        int extra = -1;  // code == next: the previous string and its own first index again
        if (code == next) {
            emit = previous;
            extra = first_of[previous];
        }
        // The string is walked from its end; only what fits in the rectangle is written.
        int n = 0;
        for (int c = emit; n < 4096; c = prefix[c]) {
            stack[n++] = suffix[c];
            if (length[c] == 1) break;
        }
        while (n > 0 && done < wanted) out[done++] = stack[--n];
        if (extra >= 0 && done < wanted) out[done++] = static_cast<uint8_t>(extra);
        if (previous >= 0 && next < 4096) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = code == next ? first_of[previous] : first_of[code];
            first_of[next] = first_of[previous];
            length[next] = static_cast<uint16_t>(std::min(length[previous] + 1, 4095));
            ++next;
            if (next == (1 << bits) && bits < 12) ++bits;
        }
        previous = code;
    }
    return done;
}

std::string count_text(long long pixels) {
    return std::to_string((pixels + 500000) / 1000000) + " million";
}

}  // namespace

void decode_gif(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                const ReadOptions& options) {
    GifLayout g = walk(data, size);
    if (g.frames.empty())
        throw ToolError(g.stopped.empty() ? "a GIF file without a picture"
                                          : "damaged GIF file (" + g.stopped + ")");
    // A screen of no size is taken as large as the frames reach, as browsers do.
    if (g.width == 0 || g.height == 0) {
        for (const GifFrame& f : g.frames) {
            g.width = std::max(g.width, f.left + f.width);
            g.height = std::max(g.height, f.top + f.height);
        }
    }
    check_source_size(g.width, g.height, "a GIF screen");
    long long work = 0;
    for (const GifFrame& f : g.frames) work += static_cast<long long>(f.width) * f.height;
    if (work > MAX_ANIMATION_PIXELS)
        throw ToolError("the GIF's " + std::to_string(g.frames.size()) + " frames hold " +
                        count_text(work) + " pixels, more than the " +
                        count_text(MAX_ANIMATION_PIXELS) +
                        " that flitool decodes of one animation; shorten it or scale it "
                        "down first");
    const size_t pixels = size_t(g.width) * size_t(g.height);
    long long largest_frame = 0;
    for (const GifFrame& f : g.frames)
        largest_frame = std::max(largest_frame, static_cast<long long>(f.width) * f.height);
    reserve_decoding(static_cast<long long>(pixels) * (options.fit ? 3 : 6) + 2 * largest_frame);

    bool greyed = false;
    std::vector<uint8_t> grey(768);
    for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = uint8_t(i);
    // The canvas starts transparent, which shows as black.
    std::vector<uint8_t> canvas(3 * pixels, 0);
    std::unique_ptr<CanvasFitter> fitter;
    if (options.fit) fitter = std::make_unique<CanvasFitter>(g.width, g.height, *options.fit);
    std::vector<uint8_t> indices, saved;
    std::string lost;
    for (size_t n = 0; n < g.frames.size(); ++n) {
        const GifFrame& f = g.frames[n];
        const uint8_t* colours = f.colours ? f.colours : g.colours;
        int colour_count = f.colours ? f.colour_count : g.colour_count;
        // Clipped to the screen; what lies outside is decoded but not shown.
        const long x0 = std::min(f.left, g.width), y0 = std::min(f.top, g.height);
        const long x1 = std::min(f.left + f.width, g.width);
        const long y1 = std::min(f.top + f.height, g.height);
        const bool shown = x1 > x0 && y1 > y0;  // some of the frame lies on the screen
        if (f.disposal == 3 && shown) {
            saved.resize(size_t(3) * size_t(x1 - x0) * size_t(y1 - y0));
            for (long y = y0; y < y1; ++y)
                std::memcpy(&saved[3 * size_t(y - y0) * size_t(x1 - x0)],
                            &canvas[3 * (size_t(y) * size_t(g.width) + size_t(x0))],
                            3 * size_t(x1 - x0));
        }
        // A frame may reach past the screen; its rows below it are not decoded.
        const long rows = f.interlaced ? f.height : std::min(f.height, g.height - y0);
        if (f.width > 0 && rows > 0) check_source_size(f.width, rows, "a GIF frame");
        const size_t wanted = size_t(f.width) * size_t(std::max(rows, 0L));
        indices.resize(wanted);
        const int min_bits = data[f.data];
        size_t got = decode_lzw(data, size, f.data + 1, min_bits, indices.data(), wanted);
        if (got < wanted && lost.empty()) {
            lost = min_bits < 1 || min_bits > 11
                       ? "frame " + std::to_string(n + 1) + " has an LZW code size of " +
                             std::to_string(min_bits) + ", which cannot be decoded; it is left out"
                       : "the pixels of frame " + std::to_string(n + 1) +
                             " stop early; the rest of it is left as the frame before";
        }
        if (colours == nullptr) {
            // No colour table at all: a grey ramp over the indices the code size allows.
            greyed = true;
            const int steps = 1 << std::clamp(min_bits, 1, 8);
            for (int i = 0; i < steps; ++i) {
                const auto v = static_cast<uint8_t>(steps == 1 ? 0 : i * 255 / (steps - 1));
                grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = v;
            }
            colours = grey.data();
            colour_count = 256;
        }
        // Interlaced rows come as every 8th from 0, every 8th from 4, every 4th from 2, then
        // every 2nd from 1.
        static const int first_row[] = {0, 4, 2, 1};
        static const int row_step[] = {8, 8, 4, 2};
        size_t k = 0;
        const int passes = f.interlaced ? 4 : 1;
        for (int pass = 0; pass < passes && k < got; ++pass) {
            for (long row = f.interlaced ? first_row[pass] : 0; row < f.height && k < got;
                 row += f.interlaced ? row_step[pass] : 1) {
                const long y = f.top + row;
                const size_t line = k;
                k += size_t(f.width);
                if (y >= g.height) continue;
                const size_t count = std::min<size_t>(size_t(f.width), got - line);
                uint8_t* out = &canvas[3 * (size_t(y) * size_t(g.width))];
                for (size_t col = 0; col < count; ++col) {
                    const long x = f.left + static_cast<long>(col);
                    const int index = indices[line + col];
                    if (x >= g.width || index == f.transparent) continue;
                    uint8_t* p = out + 3 * size_t(x);
                    if (index < colour_count)
                        std::memcpy(p, colours + 3 * index, 3);
                    else
                        p[0] = p[1] = p[2] = 0;
                }
            }
        }
        SourcePicture picture;
        if (fitter) {
            fitter->update(canvas.data(), x0, y0, x1 - x0, y1 - y0);
            picture.width = 320;
            picture.height = 200;
            picture.rgb = fitter->screen();
        } else {
            picture.width = static_cast<int>(g.width);
            picture.height = static_cast<int>(g.height);
            picture.rgb = canvas;
        }
        picture.delay_ms = f.delay_ms;
        sink(std::move(picture));
        if (options.progress)
            options.progress(static_cast<long>(n + 1), static_cast<long>(g.frames.size()));

        if (f.disposal == 2 && shown) {
            for (long y = y0; y < y1; ++y)
                std::memset(&canvas[3 * (size_t(y) * size_t(g.width) + size_t(x0))], 0,
                            3 * size_t(x1 - x0));
        } else if (f.disposal == 3 && shown) {
            for (long y = y0; y < y1; ++y)
                std::memcpy(&canvas[3 * (size_t(y) * size_t(g.width) + size_t(x0))],
                            &saved[3 * size_t(y - y0) * size_t(x1 - x0)], 3 * size_t(x1 - x0));
        }
        if (fitter && (f.disposal == 2 || f.disposal == 3))
            fitter->update(canvas.data(), x0, y0, x1 - x0, y1 - y0);
    }
    if (notes) {
        if (greyed) notes->warnings.push_back("the GIF has no colour table; it is shown in grey");
        if (!g.stopped.empty()) notes->warnings.push_back(g.stopped);
        if (!lost.empty() && g.stopped.find("inside frame") == std::string::npos)
            notes->warnings.push_back(lost);
    }
}
