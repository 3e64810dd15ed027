#include "read/apng_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fit/fit.h"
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
};

// The chunks of the file in order, as far as they lie whole inside it.
std::vector<Chunk> chunks_of(const uint8_t* data, size_t size) {
    std::vector<Chunk> out;
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = be32(data + at);
        if (length > size - at - 12) break;
        Chunk c{data + at + 8, length, {}};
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
    long width = 0, height = 0, left = 0, top = 0;
    int delay_ms = 100;
    int dispose = 0;            // 0 none, 1 to transparent black, 2 back to what was there
    int blend = 0;              // 0 replaces, 1 over what is there
    std::vector<uint8_t> data;  // the zlib stream, as IDAT would hold it
};

int delay_of(unsigned numerator, unsigned denominator) {
    if (denominator == 0) denominator = 100;
    const long ms = std::lround(1000.0 * numerator / denominator);
    // As browsers do for GIF: no delay, or almost none, is a tenth of a second.
    return ms <= 10 ? 100 : static_cast<int>(std::min(ms, 10000000L));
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

void decode_apng(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                 const ReadOptions& options) {
    const std::vector<Chunk> chunks = chunks_of(data, size);
    if (chunks.empty() || std::strcmp(chunks[0].type, "IHDR") != 0 || chunks[0].length != 13)
        throw ToolError("damaged PNG file (no IHDR chunk first)");
    const Chunk& ihdr = chunks[0];
    const long width = be32(ihdr.data), height = be32(ihdr.data + 4);
    check_source_size(width, height, "an animated PNG");
    std::vector<const Chunk*> shared;  // what every frame's PNG carries beside its data
    std::vector<ApngFrame> frames;
    std::string stopped;
    bool seen_data = false;
    bool in_frame = false;  // the latest fcTL's data still to come
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        const std::string type = c.type;
        if (type == "IEND") break;
        if (type == "fcTL") {
            if (c.length < 26) {
                stopped = "a frame control chunk is cut short";
                break;
            }
            ApngFrame f;
            f.width = be32(c.data + 4);
            f.height = be32(c.data + 8);
            f.left = be32(c.data + 12);
            f.top = be32(c.data + 16);
            f.delay_ms = delay_of(be16(c.data + 20), be16(c.data + 22));
            f.dispose = c.data[24];
            f.blend = c.data[25];
            if (f.width <= 0 || f.height <= 0 || f.left + f.width > width ||
                f.top + f.height > height || f.dispose > 2 || f.blend > 1) {
                stopped = "frame " + std::to_string(frames.size() + 1) +
                          " lies outside the picture or says what cannot be";
                break;
            }
            if (frames.size() == MAX_APNG_FRAMES)
                throw ToolError(
                    "more than 32767 frames in the animated PNG, more than an FLI "
                    "file holds");
            frames.push_back(std::move(f));
            in_frame = true;
        } else if (type == "IDAT") {
            // The default picture is the first frame only when a frame control comes before it.
            if (in_frame && frames.size() == 1)
                frames.back().data.insert(frames.back().data.end(), c.data, c.data + c.length);
            seen_data = true;
        } else if (type == "fdAT") {
            if (!in_frame || c.length < 4) continue;
            frames.back().data.insert(frames.back().data.end(), c.data + 4, c.data + c.length);
        } else if (type != "acTL" && !seen_data) {
            shared.push_back(&c);
        }
    }
    while (!frames.empty() && frames.back().data.empty()) frames.pop_back();
    if (frames.empty()) throw ToolError("damaged PNG file (an animation without frames)");
    long long work = 0;
    for (const ApngFrame& f : frames) work += static_cast<long long>(f.width) * f.height;
    if (work > MAX_ANIMATION_PIXELS)
        throw ToolError("the animated PNG's frames hold " + std::to_string(work / 1000000) +
                        " million pixels, more than the " +
                        std::to_string(MAX_ANIMATION_PIXELS / 1000000) +
                        " million that flitool decodes of one animation; shorten it or scale "
                        "it down first");
    const size_t pixels = size_t(width) * size_t(height);
    reserve_decoding(static_cast<long long>(pixels) * 8);

    std::vector<uint8_t> canvas(4 * pixels, 0);  // straight alpha
    std::vector<uint8_t> shown(3 * pixels, 0);   // the canvas over black
    std::unique_ptr<CanvasFitter> fitter;
    if (options.fit) fitter = std::make_unique<CanvasFitter>(width, height, *options.fit);
    std::vector<uint8_t> saved, rgba, png;
    bool transparent = false;
    for (size_t n = 0; n < frames.size(); ++n) {
        const ApngFrame& f = frames[n];
        png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
        uint8_t header[13];
        std::memcpy(header, ihdr.data, 13);
        for (int k = 0; k < 4; ++k) {
            header[k] = static_cast<uint8_t>(uint32_t(f.width) >> (24 - 8 * k));
            header[4 + k] = static_cast<uint8_t>(uint32_t(f.height) >> (24 - 8 * k));
        }
        put_chunk(png, "IHDR", header, 13);
        for (const Chunk* c : shared) put_chunk(png, c->type, c->data, c->length);
        put_chunk(png, "IDAT", f.data.data(), f.data.size());
        put_chunk(png, "IEND", nullptr, 0);
        int w = 0, h = 0;
        std::string error;
        if (!decode_png_rgba(png.data(), png.size(), &rgba, &w, &h, &error) || w != f.width ||
            h != f.height) {
            if (n == 0) throw ToolError("damaged PNG file (frame 1: " + error + ")");
            stopped = "frame " + std::to_string(n + 1) + " cannot be decoded (" + error +
                      "); the frames before it are read";
            break;
        }
        const int dispose = n == 0 && f.dispose == 2 ? 1 : f.dispose;
        if (dispose == 2) {
            saved.resize(4 * size_t(f.width) * size_t(f.height));
            for (long y = 0; y < f.height; ++y)
                std::memcpy(&saved[4 * size_t(y) * size_t(f.width)],
                            &canvas[4 * (size_t(f.top + y) * size_t(width) + size_t(f.left))],
                            4 * size_t(f.width));
        }
        auto repaint = [&](bool seen) {
            for (long y = f.top; y < f.top + f.height; ++y)
                for (long x = f.left; x < f.left + f.width; ++x) {
                    const size_t p = size_t(y) * size_t(width) + size_t(x);
                    const unsigned a = canvas[4 * p + 3];
                    transparent = transparent || (seen && a != 255);
                    for (int c = 0; c < 3; ++c)
                        shown[3 * p + size_t(c)] =
                            static_cast<uint8_t>((canvas[4 * p + size_t(c)] * a + 127) / 255);
                }
            if (fitter) fitter->update(shown.data(), f.left, f.top, f.width, f.height);
        };
        for (long y = 0; y < f.height; ++y)
            for (long x = 0; x < f.width; ++x) {
                const uint8_t* s = &rgba[4 * (size_t(y) * size_t(f.width) + size_t(x))];
                uint8_t* d = &canvas[4 * (size_t(f.top + y) * size_t(width) + size_t(f.left + x))];
                if (f.blend == 0 || s[3] == 255 || d[3] == 0) {
                    std::memcpy(d, s, 4);
                    continue;
                }
                if (s[3] == 0) continue;
                // Over, with straight alpha: the colours weighed by how much of each shows.
                const double as = s[3] / 255.0, ad = d[3] / 255.0;
                const double a = as + ad * (1 - as);
                for (int c = 0; c < 3; ++c)
                    d[c] =
                        static_cast<uint8_t>(std::lround((s[c] * as + d[c] * ad * (1 - as)) / a));
                d[3] = static_cast<uint8_t>(std::lround(255 * a));
            }
        repaint(true);
        SourcePicture picture;
        if (fitter) {
            picture.width = 320;
            picture.height = 200;
            picture.rgb = fitter->screen();
        } else {
            picture.width = static_cast<int>(width);
            picture.height = static_cast<int>(height);
            picture.rgb = shown;
        }
        picture.delay_ms = f.delay_ms;
        sink(std::move(picture));
        if (options.progress)
            options.progress(static_cast<long>(n + 1), static_cast<long>(frames.size()));
        if (dispose == 1) {
            for (long y = f.top; y < f.top + f.height; ++y)
                std::memset(&canvas[4 * (size_t(y) * size_t(width) + size_t(f.left))], 0,
                            4 * size_t(f.width));
            repaint(false);
        } else if (dispose == 2) {
            for (long y = 0; y < f.height; ++y)
                std::memcpy(&canvas[4 * (size_t(f.top + y) * size_t(width) + size_t(f.left))],
                            &saved[4 * size_t(y) * size_t(f.width)], 4 * size_t(f.width));
            repaint(false);
        }
    }
    if (notes) {
        if (transparent) notes->transparency = true;
        if (!stopped.empty()) notes->warnings.push_back(stopped);
    }
}
