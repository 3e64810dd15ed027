#include "read/apng_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "read/canvas.h"
#include "read/png_reader.h"
#include "tool_error.h"

namespace {

constexpr long MAX_APNG_FRAMES = 32767;

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

struct Chunk {
    const uint8_t* data;  // the chunk's payload
    uint32_t length;
    char type[5];
    uint32_t crc;  // as the file gives it, of the type and the payload
};

// The chunks of the file in order, as far as they lie whole inside it.
std::vector<Chunk> chunks_of(const uint8_t* data, size_t size) {
    std::vector<Chunk> out;
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = be32(data + at);
        if (length > size - at - 12) break;
        Chunk c{data + at + 8, length, {}, be32(data + at + 8 + length)};
        std::memcpy(c.type, data + at + 4, 4);
        out.push_back(c);
        at += 12 + size_t{length};
        if (std::strcmp(c.type, "IEND") == 0) break;
    }
    return out;
}

void put_chunk(std::vector<uint8_t>& png, const char* type, const uint8_t* data, size_t length) {
    const uint8_t head[8] = {static_cast<uint8_t>(length >> 24),
                             static_cast<uint8_t>(length >> 16),
                             static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length),
                             uint8_t(type[0]),
                             uint8_t(type[1]),
                             uint8_t(type[2]),
                             uint8_t(type[3])};
    png.insert(png.end(), head, head + 8);
    png.insert(png.end(), data, data + length);
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));  // null data resets it
    const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    png.insert(png.end(), tail, tail + 4);
}

struct ApngFrame {
    CanvasRect rect;
    int delay_ms = 100;
    Disposal dispose = Disposal::keep;
    bool over = false;               // blended over what is there, rather than replacing it
    std::vector<const Chunk*> data;  // IDAT or fdAT: the pieces of its zlib stream
};

int delay_of(unsigned numerator, unsigned denominator) {
    if (denominator == 0) denominator = 100;
    const long ms = std::lround(1000.0 * numerator / denominator);
    // As browsers do for GIF: no delay, or almost none, is a tenth of a second.
    return ms <= 10 ? 100 : static_cast<int>(std::min(ms, 10000000L));
}

// The animation as its chunks describe it. `fault` is set where the animation control breaks
// the format's rules, so that only the default picture may be shown; `stopped` where frames
// after some point cannot be read.
struct ApngLayout {
    long width = 0, height = 0;
    std::vector<const Chunk*> shared;  // what every frame's PNG carries beside its data
    std::vector<ApngFrame> frames;
    std::string fault, stopped;
};

// Frame and data chunks are numbered from 0 in the order they come; what is wrong with the
// numbers seen, if anything.
struct Sequence {
    std::vector<uint32_t> seen;
    std::string fault() const {
        std::vector<uint32_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == i) continue;
            const bool twice = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
            bool whole = true;  // every number from 0 there, in some order
            for (size_t k = 0; k < sorted.size(); ++k) whole = whole && sorted[k] == k;
            return "frame sequence number " + std::to_string(seen[i]) + " where " +
                   std::to_string(i) + " was due: " +
                   (twice   ? "a chunk is repeated"
                    : whole ? "chunks are out of order"
                            : "a chunk is missing");
        }
        return {};
    }
};

// The frame an fcTL describes, or an empty reason why it cannot be shown.
std::string frame_of(const Chunk& c, const ApngLayout& a, ApngFrame* f) {
    const long width = be32(c.data + 4), height = be32(c.data + 8);
    const long left = be32(c.data + 12), top = be32(c.data + 16);
    const uint8_t dispose = c.data[24], blend = c.data[25];
    if (width <= 0 || height <= 0 || left + width > a.width || top + height > a.height ||
        dispose > 2 || blend > 1)
        return "frame " + std::to_string(a.frames.size() + 1) +
               " lies outside the picture or says what cannot be";
    f->rect = {left, top, width, height};
    f->delay_ms = delay_of(be16(c.data + 20), be16(c.data + 22));
    // Putting back what was there before the first frame is clearing it.
    f->dispose = dispose == 0                       ? Disposal::keep
                 : dispose == 1 || a.frames.empty() ? Disposal::clear
                                                    : Disposal::restore;
    f->over = blend == 1;
    return {};
}

// Whether the chunk, one of the animation's own, keeps to the rules; what it says is added.
bool take_animation_chunk(const Chunk& c, bool seen_data, ApngLayout* a, Sequence* sequence,
                          long* declared) {
    const std::string type = c.type;
    if (type == "acTL") {
        if (*declared >= 0)
            a->fault = "a second animation control chunk (acTL)";
        else if (c.length < 8)
            a->fault = "its animation control chunk (acTL) is cut short";
        else
            *declared = be32(c.data);
        return a->fault.empty();
    }
    if (c.length < (type == "fcTL" ? 26u : 4u)) {
        a->stopped = "a frame " + std::string(type == "fcTL" ? "control" : "data") +
                     " chunk is cut short; the frames before it are read";
        return false;
    }
    sequence->seen.push_back(be32(c.data));
    if (type == "fdAT") {
        if (!a->frames.empty()) a->frames.back().data.push_back(&c);
        return true;
    }
    ApngFrame f;
    const std::string outside = frame_of(c, *a, &f);
    if (!outside.empty()) {
        a->stopped = outside;
        return false;
    }
    if (!seen_data && !a->frames.empty())
        a->fault = "two frame controls before the picture's data";
    else if (!seen_data &&
             (f.rect.left || f.rect.top || f.rect.width != a->width || f.rect.height != a->height))
        a->fault = "the first frame, which is the default picture, does not cover it";
    else if (a->frames.size() == MAX_APNG_FRAMES)
        throw ToolError(
            "more than 32767 frames in the animated PNG, more than an FLI file holds; "
            "split it into shorter animations first");
    a->frames.push_back(std::move(f));
    return a->fault.empty();
}

ApngLayout layout_of(const std::vector<Chunk>& chunks) {
    ApngLayout a;
    a.width = be32(chunks[0].data);
    a.height = be32(chunks[0].data + 4);
    Sequence sequence;
    long declared = -1, controls = 0;
    bool seen_data = false, ended = false, default_is_frame = false;
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        const std::string type = c.type;
        if (type == "IEND") {
            ended = true;
            break;
        }
        if (type == "acTL" || type == "fcTL" || type == "fdAT") {
            controls += type == "fcTL";
            if (!take_animation_chunk(c, seen_data, &a, &sequence, &declared)) break;
        } else if (type == "IDAT") {
            // The default picture is the first frame only when a frame control comes before it.
            if (!seen_data) default_is_frame = a.frames.size() == 1;
            if (default_is_frame) a.frames[0].data.push_back(&c);
            seen_data = true;
        } else if (!seen_data) {
            a.shared.push_back(&c);
        }
    }
    if (a.fault.empty()) a.fault = sequence.fault();
    if (!a.fault.empty() || !a.stopped.empty()) return a;
    if (!ended)
        a.stopped = "the file is cut short after frame " + std::to_string(a.frames.size()) +
                    "; the frames it holds whole are read";
    else if (declared != controls)
        a.fault = "its animation control chunk (acTL) says " + std::to_string(declared) +
                  " frames, the file holds " + std::to_string(controls);
    return a;
}

// The rows of a frame drawn onto the canvas as libpng gives them.
struct Drawing {
    AnimationCanvas* canvas;
    const ApngFrame* frame;
};

uint8_t premultiplied(unsigned value, unsigned alpha) {
    return static_cast<uint8_t>((value * alpha + 127) / 255);
}

void draw_row(void* context, uint32_t y, const uint8_t* row, int channels) {
    auto* d = static_cast<Drawing*>(context);
    const CanvasRect& r = d->frame->rect;
    if (long(y) >= r.height) return;
    uint8_t* colour = d->canvas->colour_at(r.left, r.top + long(y));
    uint8_t* alpha = d->canvas->alpha_at(r.left, r.top + long(y));
    if (channels == 3) {  // opaque: blending changes nothing
        std::memcpy(colour, row, 3 * size_t(r.width));
        std::memset(alpha, 255, size_t(r.width));
        d->canvas->drawn_to(r.top + long(y) + 1);
        return;
    }
    const bool over = d->frame->over;
    unsigned opaque = 255;
    for (long x = 0; x < r.width; ++x, row += 4, colour += 3) {
        const unsigned a = row[3];
        if (a == 255) {
            std::memcpy(colour, row, 3);
            alpha[x] = 255;
        } else if (!over || alpha[x] == 0) {
            for (int k = 0; k < 3; ++k) colour[k] = premultiplied(row[k], a);
            alpha[x] = static_cast<uint8_t>(a);
        } else if (a != 0) {
            // Over, premultiplied: what shows through is what is there, by what the frame
            // lets through.
            const unsigned through = 255 - a;
            for (int k = 0; k < 3; ++k)
                colour[k] = static_cast<uint8_t>(premultiplied(row[k], a) +
                                                 premultiplied(colour[k], through));
            alpha[x] = static_cast<uint8_t>(a + premultiplied(alpha[x], through));
        }
        opaque &= alpha[x];
    }
    if (opaque != 255) d->canvas->saw_transparency();
    d->canvas->drawn_to(r.top + long(y) + 1);
}

// The frame as a plain PNG of its size, drawn onto the canvas; false with `error` set where it
// cannot be decoded.
bool draw_frame(const Chunk& ihdr, const ApngLayout& a, const ApngFrame& f, AnimationCanvas* canvas,
                std::vector<uint8_t>* png, std::string* error) {
    png->assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    uint8_t header[13];
    std::memcpy(header, ihdr.data, 13);
    for (int k = 0; k < 4; ++k) {
        header[k] = static_cast<uint8_t>(uint32_t(f.rect.width) >> (24 - 8 * k));
        header[4 + k] = static_cast<uint8_t>(uint32_t(f.rect.height) >> (24 - 8 * k));
    }
    put_chunk(*png, "IHDR", header, 13);
    for (const Chunk* c : a.shared) put_chunk(*png, c->type, c->data, c->length);
    for (const Chunk* c : f.data) {
        // The CRC guards the data: zlib's own sum over what it gives is not checked, for it
        // would be a second pass over every pixel.
        if (crc32(crc32(0, reinterpret_cast<const Bytef*>(c->type), 4), c->data, c->length) !=
            c->crc) {
            *error = std::string("its ") + c->type + " chunk is damaged (its CRC is wrong)";
            return false;
        }
        const size_t skip = c->type[0] == 'f' ? 4 : 0;  // fdAT's sequence number
        put_chunk(*png, "IDAT", c->data + skip, c->length - skip);
    }
    put_chunk(*png, "IEND", nullptr, 0);
    Drawing drawing{canvas, &f};
    return decode_png_rows(png->data(), png->size(), draw_row, &drawing, error);
}

}  // namespace

bool is_animated_png(const uint8_t* data, size_t size) {
    // Only the chunks before the picture's data are looked at: a large PNG is not walked.
    for (size_t at = 8; size >= 12 && at <= size - 12;) {
        const uint32_t length = be32(data + at);
        if (std::memcmp(data + at + 4, "acTL", 4) == 0) return true;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0 || length > size - at - 12) return false;
        at += 12 + size_t{length};
    }
    return false;
}

bool decode_apng(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                 const ReadOptions& options) {
    const auto give_up = [&](const std::string& why) {
        if (notes)
            notes->warnings.push_back("its animation cannot be read (" + why +
                                      "); only its first picture was read");
        return false;
    };
    const std::vector<Chunk> chunks = chunks_of(data, size);
    if (chunks.empty() || std::strcmp(chunks[0].type, "IHDR") != 0 || chunks[0].length != 13)
        return false;  // read as a plain PNG, which says what is wrong
    ApngLayout a = layout_of(chunks);
    if (!a.fault.empty()) return give_up(a.fault);
    while (!a.frames.empty() && a.frames.back().data.empty()) a.frames.pop_back();
    if (a.frames.empty())
        return give_up(a.stopped.empty() ? "an animation without frames" : a.stopped);
    std::vector<long long> pixels;
    for (const ApngFrame& f : a.frames) pixels.push_back(f.rect.width * f.rect.height);
    check_animation_budget("animated PNG", a.width, a.height, pixels, options);

    AnimationCanvas canvas(a.width, a.height, options);
    std::vector<uint8_t> png;
    for (size_t n = 0; n < a.frames.size(); ++n) {
        const ApngFrame& f = a.frames[n];
        canvas.begin(f.rect, f.dispose);
        std::string error;
        if (!draw_frame(chunks[0], a, f, &canvas, &png, &error)) {
            if (n == 0) return give_up("frame 1: " + error);
            a.stopped = "frame " + std::to_string(n + 1) + " cannot be decoded (" + error +
                        "); the frames before it are read";
            break;
        }
        canvas.show(f.delay_ms, sink);
        if (options.progress)
            options.progress(static_cast<long>(n + 1), static_cast<long>(a.frames.size()));
        canvas.dispose();
    }
    if (notes) {
        if (canvas.showed_transparency()) notes->transparency = true;
        if (!a.stopped.empty()) notes->warnings.push_back(a.stopped);
    }
    return true;
}
