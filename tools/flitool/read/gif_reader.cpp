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
#include <string>
#include <vector>

#include "read/canvas.h"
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

// The walk through the records: where it is, and what it has found.
struct Walk {
    Walk(const uint8_t* d, size_t s) : data(d), size(s) {}
    const uint8_t* data;
    size_t size;
    size_t at = 13;
    GifLayout g;
    GifFrame next;  // what the latest control block says of the next frame
    std::string frame_name() const { return "frame " + std::to_string(g.frames.size() + 1); }
};

// An extension at w.at; false where the file ends inside it.
bool walk_extension(Walk& w) {
    if (w.size - w.at < 2) return false;
    const uint8_t label = w.data[w.at + 1];
    w.at += 2;
    const uint8_t* d = w.data + w.at;
    if (label == 0xF9 && w.at < w.size && d[0] >= 4 && w.size - w.at >= 5) {
        w.next.disposal = (d[1] >> 2) & 7;
        w.next.delay_ms = delay_ms(get_le16(d + 2));
        w.next.transparent = (d[1] & 1) ? d[4] : -1;
    }
    if (skip_blocks(w.data, w.size, &w.at)) return true;
    w.g.stopped =
        "the file ends inside an extension after " + std::to_string(w.g.frames.size()) + " frames";
    return false;
}

// An image descriptor and its data at w.at; false where the file ends inside them.
bool walk_image(Walk& w) {
    if (w.size - w.at < 10) {
        w.g.stopped = "the file ends inside the header of " + w.frame_name();
        return false;
    }
    GifFrame f = w.next;
    const uint8_t* d = w.data + w.at;
    f.left = get_le16(d + 1);
    f.top = get_le16(d + 3);
    f.width = get_le16(d + 5);
    f.height = get_le16(d + 7);
    f.interlaced = d[9] & 0x40;
    w.at += 10;
    if (d[9] & 0x80) {
        f.colour_count = 2 << (d[9] & 7);
        if (w.size - w.at < size_t(3) * f.colour_count) {
            w.g.stopped = "the file ends inside the colour table of " + w.frame_name();
            return false;
        }
        f.colours = w.data + w.at;
        w.at += size_t(3) * f.colour_count;
    }
    if (w.at >= w.size) {
        w.g.stopped = "the file ends before the pixels of " + w.frame_name();
        return false;
    }
    f.data = w.at++;
    const bool whole = skip_blocks(w.data, w.size, &w.at);
    const std::string name = w.frame_name();
    if (w.g.frames.size() == MAX_GIF_FRAMES)
        throw ToolError(
            "more than 32767 frames in the GIF file, more than an FLI file holds; "
            "split it into shorter animations first");
    w.g.frames.push_back(f);
    w.next = GifFrame();
    if (!whole) w.g.stopped = "the file ends inside " + name + "; it is read as far as it goes";
    return whole;
}

bool second_gif_at(const Walk& w) {
    return w.size - w.at > 6 && std::memcmp(w.data + w.at + (w.data[w.at] == 0x3B), "GIF8", 4) == 0;
}

GifLayout walk(const uint8_t* data, size_t size) {
    if (size < 13) throw ToolError("damaged GIF file (cut short inside its header)");
    Walk w(data, size);
    w.g.width = get_le16(data + 6);
    w.g.height = get_le16(data + 8);
    const uint8_t flags = data[10];
    if (flags & 0x80) {
        w.g.colour_count = 2 << (flags & 7);
        if (size - w.at < size_t(3) * w.g.colour_count)
            throw ToolError("damaged GIF file (cut short inside its colour table)");
        w.g.colours = data + w.at;
        w.at += size_t(3) * w.g.colour_count;
    }
    while (w.at < size) {
        const uint8_t kind = data[w.at];
        if (kind == 0x3B) {
            if (second_gif_at(w))
                w.g.stopped = "a second GIF follows the first; only the first is read";
            return w.g;
        }
        if (kind == 0x21 && walk_extension(w)) continue;
        if (kind == 0x21) return w.g;
        if (kind == 0x2C && walk_image(w)) continue;
        if (kind == 0x2C) return w.g;
        if (size - w.at >= 6 && std::memcmp(data + w.at, "GIF8", 4) == 0)
            w.g.stopped = "a second GIF follows the first; only the first is read";
        else
            w.g.stopped = "the records stop making sense after " +
                          std::to_string(w.g.frames.size()) +
                          " frames; the rest of the file is not read";
        return w.g;
    }
    // The file ends between records, without the trailer: what it holds is whole.
    return w.g;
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

// The colours a frame's indices stand for: its own table, the file's, or where there is none,
// a grey ramp over the indices its code size allows.
struct FrameColours {
    const uint8_t* table = nullptr;
    int count = 0;
    bool greyed = false;
    std::vector<uint8_t> grey = std::vector<uint8_t>(768, 0);
};

void colours_for(const GifLayout& g, const GifFrame& f, int min_bits, FrameColours* c) {
    c->table = f.colours ? f.colours : g.colours;
    c->count = f.colours ? f.colour_count : g.colour_count;
    if (c->table) return;
    c->greyed = true;
    const int steps = 1 << std::clamp(min_bits, 1, 8);
    for (int i = 0; i < steps; ++i) {
        const auto v = static_cast<uint8_t>(steps == 1 ? 0 : i * 255 / (steps - 1));
        c->grey[3 * size_t(i)] = c->grey[3 * size_t(i) + 1] = c->grey[3 * size_t(i) + 2] = v;
    }
    c->table = c->grey.data();
    c->count = 256;
}

// The frame's indices drawn onto the canvas, rows in the order stored (interlaced: every 8th
// from 0, every 8th from 4, every 4th from 2, then every 2nd from 1); what lies off the screen
// is not drawn, nor is the transparent index.
void draw_indices(const GifFrame& f, const FrameColours& colours, const uint8_t* indices,
                  size_t got, AnimationCanvas* canvas) {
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
            if (y >= canvas->height() || f.left >= canvas->width()) continue;
            const size_t count = std::min<size_t>(std::min<size_t>(size_t(f.width), got - line),
                                                  size_t(canvas->width() - f.left));
            uint8_t* colour = canvas->colour_at(f.left, y);
            uint8_t* alpha = canvas->alpha_at(f.left, y);
            for (size_t col = 0; col < count; ++col) {
                const int index = indices[line + col];
                if (index == f.transparent) continue;
                if (index < colours.count)
                    std::memcpy(colour + 3 * col, colours.table + 3 * index, 3);
                else
                    std::memset(colour + 3 * col, 0, 3);
                alpha[col] = 255;
            }
        }
    }
}

// Frame n decoded and drawn; what was lost of it, if anything.
std::string draw_frame(const uint8_t* data, size_t size, const GifLayout& g, size_t n,
                       std::vector<uint8_t>* indices, FrameColours* colours,
                       AnimationCanvas* canvas) {
    const GifFrame& f = g.frames[n];
    // A frame may reach past the screen; its rows below it are not decoded.
    const long y0 = std::min(f.top, g.height);
    const long rows = f.interlaced ? f.height : std::min(f.height, g.height - y0);
    if (f.width > 0 && rows > 0) check_source_size(f.width, rows, "a GIF frame");
    const size_t wanted = size_t(f.width) * size_t(std::max(rows, 0L));
    indices->resize(wanted);
    const int min_bits = data[f.data];
    const size_t got = decode_lzw(data, size, f.data + 1, min_bits, indices->data(), wanted);
    colours_for(g, f, min_bits, colours);
    draw_indices(f, *colours, indices->data(), got, canvas);
    if (got == wanted) return {};
    return min_bits < 1 || min_bits > 11
               ? "frame " + std::to_string(n + 1) + " has an LZW code size of " +
                     std::to_string(min_bits) + ", which cannot be decoded; it is left out"
               : "the pixels of frame " + std::to_string(n + 1) +
                     " stop early; the rest of it is left as the frame before";
}

}  // namespace

void decode_gif(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                const ReadOptions& options) {
    GifLayout g = walk(data, size);
    if (g.frames.empty())
        throw ToolError(g.stopped.empty() ? "a GIF file without a picture; nothing to make of it"
                                          : "damaged GIF file (" + g.stopped +
                                                "); save it again from the program that made it");
    // A screen of no size is taken as large as the frames reach, as browsers do.
    if (g.width == 0 || g.height == 0) {
        for (const GifFrame& f : g.frames) {
            g.width = std::max(g.width, f.left + f.width);
            g.height = std::max(g.height, f.top + f.height);
        }
    }
    std::vector<long long> pixels;
    for (const GifFrame& f : g.frames) pixels.push_back(static_cast<long long>(f.width) * f.height);
    check_animation_budget("GIF", g.width, g.height, pixels, options);

    AnimationCanvas canvas(g.width, g.height, options);
    FrameColours colours;
    bool greyed = false;
    std::vector<uint8_t> indices;
    std::string lost;
    for (size_t n = 0; n < g.frames.size(); ++n) {
        const GifFrame& f = g.frames[n];
        // Clipped to the screen; what lies outside is decoded but not shown.
        const long x0 = std::min(f.left, g.width), y0 = std::min(f.top, g.height);
        const long x1 = std::min(f.left + f.width, g.width);
        const long y1 = std::min(f.top + f.height, g.height);
        canvas.begin({x0, y0, x1 - x0, y1 - y0}, f.disposal == 2   ? Disposal::clear
                                                 : f.disposal == 3 ? Disposal::restore
                                                                   : Disposal::keep);
        const std::string frame_lost = draw_frame(data, size, g, n, &indices, &colours, &canvas);
        greyed = greyed || colours.greyed;
        if (lost.empty()) lost = frame_lost;
        canvas.show(f.delay_ms, sink);
        if (options.progress)
            options.progress(static_cast<long>(n + 1), static_cast<long>(g.frames.size()));
        canvas.dispose();
    }
    if (notes) {
        if (greyed) notes->warnings.push_back("the GIF has no colour table; it is shown in grey");
        if (!g.stopped.empty()) notes->warnings.push_back(g.stopped);
        if (!lost.empty() && g.stopped.find("inside frame") == std::string::npos)
            notes->warnings.push_back(lost);
    }
}
