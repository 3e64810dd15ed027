/*
 * Turns a picture of palette indices into 32-bit pixels at output size, redoing only rows that
 * changed. dac_palette packs DAC entries into the given pixel layout, PictureColours::update looks
 * the indices up and marks changed rows, and PictureScaler stretches picture rows across into
 * across_, then mixes pairs of them down into the output. Both classes keep their results between
 * calls. resize must run before the first scale, which otherwise draws nothing.
 */
#include "picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace picture {
namespace {

// (256 - weight) parts of a and weight parts of b, each 8-bit lane apart, two lanes at once.
// Exact where a == b, so that the middle of a picture pixel keeps its colour.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    // The weights add up to 256, so a lane reaches at most 255 * 256 = 65,280 and never carries
    // into its neighbour. The even lanes, moved down by 8 first, come out of the product already
    // in place.
    const uint32_t odd = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t even =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight) & 0xFF00FF00u;
    return odd | even;
}

}  // namespace

void dac_palette(const uint8_t* dac, const PixelLayout& layout, uint32_t* palette) {
    // Bits outside the three colours are set, so an alpha byte is opaque.
    const uint32_t rest = ~((0xFFu << layout.red_shift) | (0xFFu << layout.green_shift) |
                            (0xFFu << layout.blue_shift));
    for (int i = 0; i < 256; ++i) {
        palette[i] = rest | static_cast<uint32_t>(widen(dac[3 * i])) << layout.red_shift |
                     static_cast<uint32_t>(widen(dac[3 * i + 1])) << layout.green_shift |
                     static_cast<uint32_t>(widen(dac[3 * i + 2])) << layout.blue_shift;
    }
}

PictureColours::PictureColours() : indices_(WIDTH * HEIGHT), rgb_(WIDTH * HEIGHT) {}

// A row counts as changed when its indices differ from the kept ones or when it uses an index
// whose colour differs. With no changed row the span stays {HEIGHT, 0}, first beyond end;
// otherwise it may enclose unchanged rows.
RowSpan PictureColours::update(const uint8_t* pixels, const uint32_t* palette) {
    bool recoloured[256];
    bool any_recoloured = false;
    for (int i = 0; i < 256; ++i) {
        recoloured[i] = palette[i] != palette_[i];
        any_recoloured |= recoloured[i];
    }
    RowSpan span{HEIGHT, 0};
    for (int y = 0; y < HEIGHT; ++y) {
        const uint8_t* row = pixels + y * WIDTH;
        uint8_t* kept = indices_.data() + y * WIDTH;
        bool changed = !valid_ || std::memcmp(row, kept, WIDTH) != 0;
        for (int x = 0; !changed && any_recoloured && x < WIDTH; ++x) changed = recoloured[row[x]];
        changed_[y] = changed;
        if (!changed) continue;
        std::memcpy(kept, row, WIDTH);
        uint32_t* out = rgb_.data() + y * WIDTH;
        for (int x = 0; x < WIDTH; ++x) out[x] = palette[row[x]];
        span.first = std::min(span.first, y);
        span.end = y + 1;
    }
    std::copy(palette, palette + 256, palette_.begin());
    valid_ = true;
    return span;
}

// Output pixel i samples the nearest-neighbour enlargement (k times the picture, k the least
// whole factor that reaches the output) linearly at its centre; both enlarged pixels it falls
// between belong to one picture pixel except at a picture pixel's edge.
std::vector<PictureScaler::Tap> PictureScaler::taps(int picture_size, int output_size) {
    // Rounded up, so big is at least output_size and `at` never goes negative. For 200 to 480, k
    // is 3 and big 600; output pixel 2 has at = 2520, left = 2 and weight 160, mixing picture
    // pixels 0 and 1.
    const int64_t k = std::max<int64_t>(1, (output_size + picture_size - 1) / picture_size);
    const int64_t big = picture_size * k;
    const int64_t twice = 2 * static_cast<int64_t>(output_size);
    std::vector<Tap> t(output_size);
    for (int i = 0; i < output_size; ++i) {
        // Centre of output pixel i in enlarged pixels, less half a pixel: ((2i+1)big - m) / 2m.
        const int64_t at = (2 * static_cast<int64_t>(i) + 1) * big - output_size;
        const int64_t left = at / twice;
        const int64_t weight = ((at % twice) * 256 + output_size) / twice;
        const int first = static_cast<int>(left / k);
        // At equal sizes the last pixel's left + 1 is one past the picture, hence the limit.
        const int second = static_cast<int>(std::min<int64_t>((left + 1) / k, picture_size - 1));
        if (first == second || weight == 0) {
            t[i] = {static_cast<uint16_t>(first), static_cast<uint16_t>(first), 0};
        } else if (weight == 256) {
            // Rounding can lift the weight to 256. Single-pixel taps name that pixel twice, so
            // scale does not redraw for a row it would not read.
            t[i] = {static_cast<uint16_t>(second), static_cast<uint16_t>(second), 0};
        } else {
            t[i] = {static_cast<uint16_t>(first), static_cast<uint16_t>(second),
                    static_cast<uint16_t>(weight)};
        }
    }
    return t;
}

void PictureScaler::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    columns_ = taps(WIDTH, width);
    rows_ = taps(HEIGHT, height);
    across_.assign(static_cast<size_t>(width) * HEIGHT, 0);
    // across_ was just cleared, so the next scale must ignore the change marks.
    fresh_ = true;
}

void PictureScaler::scale_row(const uint32_t* row, uint32_t* out) const {
    for (const Tap& c : columns_) {
        *out++ = c.weight == 0 ? row[c.first] : blend(row[c.first], row[c.second], c.weight);
    }
}

RowSpan PictureScaler::scale(const uint32_t* picture, const std::array<bool, HEIGHT>& changed,
                             uint8_t* dest, ptrdiff_t pitch) {
    RowSpan span{height_, 0};
    if (width_ == 0) return span;
    const bool all = fresh_;
    for (int y = 0; y < HEIGHT; ++y) {
        if (all || changed[y]) scale_row(picture + y * WIDTH, across_.data() + y * width_);
    }
    const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    for (int y = 0; y < height_; ++y) {
        const Tap& r = rows_[y];
        // Skipped rows are not written: dest must still hold the previous output there, or the
        // caller uses scale_all.
        if (!all && !changed[r.first] && !changed[r.second]) continue;
        auto* out = reinterpret_cast<uint32_t*>(dest + y * pitch);
        const uint32_t* a = across_.data() + static_cast<size_t>(r.first) * width_;
        if (r.weight == 0) {
            std::memcpy(out, a, row_bytes);
        } else {
            const uint32_t* b = across_.data() + static_cast<size_t>(r.second) * width_;
            for (int x = 0; x < width_; ++x) out[x] = blend(a[x], b[x], r.weight);
        }
        span.first = std::min(span.first, y);
        span.end = y + 1;
    }
    fresh_ = false;
    return span;
}

void PictureScaler::scale_all(const uint32_t* picture, uint8_t* dest, ptrdiff_t pitch) {
    fresh_ = true;
    std::array<bool, HEIGHT> none{};
    scale(picture, none, dest, pitch);
}

}  // namespace picture
