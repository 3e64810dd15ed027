#include "host_picture_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace picture {
namespace {

// (256 - weight) parts of a and weight parts of b, each 8-bit lane apart, two lanes at once.
// Exact where a == b, so that the middle of a picture pixel keeps its colour.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t odd = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t even =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight) & 0xFF00FF00u;
    return odd | even;
}

// A whole row of blends with one weight: four pixels at a time where SSE2 is there, stored
// past the caches as copy_row does.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight) {
    int x = 0;
#if defined(__SSE2__)
    for (; x < count && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x) {
        out[x] = blend(a[x], b[x], weight);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i second = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i first = _mm_set1_epi16(static_cast<short>(256 - weight));
    for (; x + 4 <= count; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), first),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), second));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), first),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), second));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
#endif
    for (; x < count; ++x) out[x] = blend(a[x], b[x], weight);
}

// An output row is written once and next read by whoever shows the surface, not by us:
// stored past the caches where SSE2 can.
void copy_row(const uint32_t* from, uint32_t* to, int count) {
    int x = 0;
#if defined(__SSE2__)
    for (; x < count && (reinterpret_cast<uintptr_t>(to + x) & 15) != 0; ++x) to[x] = from[x];
    for (; x + 4 <= count; x += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
    }
#endif
    for (; x < count; ++x) to[x] = from[x];
}

}  // namespace

Place place_in(int screen_width, int screen_height) {
    Place p;
    const int64_t w = screen_width;
    const int64_t h = screen_height;
    if (w * 3 >= h * 4) {
        p.height = screen_height;
        p.width = static_cast<int>(std::min<int64_t>((h * 4 + 1) / 3, w));
    } else {
        p.width = screen_width;
        p.height = static_cast<int>(std::min<int64_t>((w * 3 + 2) / 4, h));
    }
    p.x = (screen_width - p.width) / 2;
    p.y = (screen_height - p.height) / 2;
    return p;
}

void dac_palette(const uint8_t* dac, const PixelLayout& layout, uint32_t* palette) {
    const uint32_t rest = ~((0xFFu << layout.red_shift) | (0xFFu << layout.green_shift) |
                            (0xFFu << layout.blue_shift));
    for (int i = 0; i < 256; ++i) {
        palette[i] = rest | static_cast<uint32_t>(widen(dac[3 * i])) << layout.red_shift |
                     static_cast<uint32_t>(widen(dac[3 * i + 1])) << layout.green_shift |
                     static_cast<uint32_t>(widen(dac[3 * i + 2])) << layout.blue_shift;
    }
}

PictureColours::PictureColours() : indices_(WIDTH * HEIGHT), rgb_(WIDTH * HEIGHT) {}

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
        const int second = static_cast<int>(std::min<int64_t>((left + 1) / k, picture_size - 1));
        if (first == second || weight == 0) {
            t[i] = {static_cast<uint16_t>(first), static_cast<uint16_t>(first), 0};
        } else if (weight == 256) {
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
    rows_ = taps(HEIGHT, height);
    // Across, the taps run in order: some outputs of picture pixel x alone, then at most one
    // blend of x and x + 1 (a picture pixel may also show only in blends, or not at all when
    // the output is narrower than the picture).
    runs_.assign(WIDTH, Run{});
    for (const Tap& t : taps(WIDTH, width)) {
        Run& r = runs_[t.first];
        if (t.weight == 0) {
            ++r.alone;
        } else {
            r.blend = t.weight;
        }
    }
    across_.assign(static_cast<size_t>(width + ROW_SLACK) * HEIGHT, 0);
    fresh_ = true;
}

// A row across holds ROW_SLACK pixels more than the output, so that a run may be stored four
// pixels at a time past its end: what lands beyond is overwritten by the next run.
void PictureScaler::scale_row(const uint32_t* row, uint32_t* out) const {
    for (int x = 0; x < WIDTH; ++x) {
        const uint32_t v = row[x];
        const int alone = runs_[x].alone;
#if defined(__SSE2__)
        const __m128i four = _mm_set1_epi32(static_cast<int>(v));
        for (int n = 0; n < alone; n += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), four);
        }
#else
        for (int n = 0; n < alone; ++n) out[n] = v;
#endif
        out += alone;
        if (runs_[x].blend != 0) *out++ = blend(v, row[x + 1], runs_[x].blend);
    }
}

RowSpan PictureScaler::scale(const uint32_t* picture, const std::array<bool, HEIGHT>& changed,
                             uint8_t* dest, ptrdiff_t pitch) {
    RowSpan span{height_, 0};
    if (width_ == 0) return span;
    const bool all = fresh_;
    for (int y = 0; y < HEIGHT; ++y) {
        if (all || changed[y]) scale_row(picture + y * WIDTH, across_row(y));
    }
    for (int y = 0; y < height_; ++y) {
        const Tap& r = rows_[y];
        if (!all && !changed[r.first] && !changed[r.second]) continue;
        auto* out = reinterpret_cast<uint32_t*>(dest + y * pitch);
        const uint32_t* a = across_row(r.first);
        if (r.weight == 0) {
            copy_row(a, out, width_);
        } else {
            blend_row(a, across_row(r.second), out, width_, r.weight);
        }
        span.first = std::min(span.first, y);
        span.end = y + 1;
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
    fresh_ = false;
    return span;
}

void PictureScaler::scale_all(const uint32_t* picture, uint8_t* dest, ptrdiff_t pitch) {
    fresh_ = true;
    std::array<bool, HEIGHT> none{};
    scale(picture, none, dest, pitch);
}

}  // namespace picture
