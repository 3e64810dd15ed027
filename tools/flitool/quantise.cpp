/*
 * Reduces RGB frames to at most 256 colours, with one palette shared by as many consecutive frames
 * as it serves well. A first pass gives each frame a palette of its own and records the error
 * left. A second pass grows a run frame by frame in one histogram and closes it when the wider
 * palette makes a checked frame too much worse than its own did. The run's frames are then mapped
 * to its palette, dithered or not, through Nearest.
 */
#include "quantise.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <unordered_map>

#include "picture.h"
#include "tool_error.h"

namespace {

struct AttrFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageFree {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct HistogramFree {
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ResultFree {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
using Attr = std::unique_ptr<liq_attr, AttrFree>;
using LiqImage = std::unique_ptr<liq_image, ImageFree>;
using Histogram = std::unique_ptr<liq_histogram, HistogramFree>;
using Result = std::unique_ptr<liq_result, ResultFree>;

// A palette of widened VGA values, as the screen shows it.
struct Palette {
    // Entries from count on stay black, and all 768 bytes are copied out with the picture.
    std::array<uint8_t, 768> rgb{};
    int count = 0;
};

// The 6-bit value whose widened form is nearest to v.
uint8_t nearest_vga(uint8_t v) {
    // to_vga's answer is only the starting point. The upper bound follows best, so the search goes
    // on upwards for as long as a step up comes nearer.
    int best = to_vga(v);
    for (int q = std::max(0, best - 1); q <= std::min(63, best + 1); ++q)
        if (std::abs(from_vga(static_cast<uint8_t>(q)) - v) <
            std::abs(from_vga(static_cast<uint8_t>(best)) - v))
            best = q;
    return static_cast<uint8_t>(best);
}

// Each frame as libimagequant wants it: RGBA rows it reads without copying.
struct Frame {
    // The image points into rgba, so rgba must stay declared first: members are destroyed in
    // reverse order, and the image goes before its pixels.
    std::vector<uint8_t> rgba;
    LiqImage image;

    Frame(const liq_attr* attr, const std::vector<uint8_t>& rgb) : rgba(4 * PICTURE_PIXELS) {
        for (int p = 0; p < PICTURE_PIXELS; ++p) {
            std::copy_n(&rgb[3 * p], 3, &rgba[4 * p]);
            rgba[4 * p + 3] = 255;
        }
        image.reset(liq_image_create_rgba(attr, rgba.data(), PICTURE_WIDTH, PICTURE_HEIGHT, 0));
        if (!image) throw std::bad_alloc();
    }
};

// Rounds the entries to what the DAC can show, so that later distances and errors are measured
// against the colours on the screen. The liq_palette belongs to the result, hence the copy. Two
// entries may become equal by the rounding; Nearest then gives the lower index.
Palette palette_of(liq_result* result) {
    const liq_palette* p = liq_get_palette(result);
    Palette out;
    out.count = static_cast<int>(std::min(p->count, 256u));
    for (int i = 0; i < out.count; ++i) {
        out.rgb[3 * i] = from_vga(nearest_vga(p->entries[i].r));
        out.rgb[3 * i + 1] = from_vga(nearest_vga(p->entries[i].g));
        out.rgb[3 * i + 2] = from_vga(nearest_vga(p->entries[i].b));
    }
    return out;
}

// Nearest palette entry by squared RGB distance (the lowest index on a tie), remembered for
// each colour asked about. Entries are searched outward in order of red from the colour's
// own red, and the search stops where red alone is farther than the best found.
class Nearest {
  public:
    // Only a reference to the palette is kept, so it must outlive this object and not change, or
    // remembered answers would be wrong.
    explicit Nearest(const Palette& palette) : palette_(palette) {
        for (int i = 0; i < palette.count; ++i) by_red_.push_back(i);
        std::stable_sort(by_red_.begin(), by_red_.end(),
                         [&](int a, int b) { return palette.rgb[3 * a] < palette.rgb[3 * b]; });
        cache_.reserve(1 << 15);
    }

    uint8_t find(int r, int g, int b) {
        // One byte a channel, so each must be 0 to 255 or two colours could share a key: 1, 2, 3
        // gives 66051.
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        // A single lookup both finds a known colour and makes room for a new one. The 0 is a
        // placeholder until the search below fills it in.
        auto [it, added] = cache_.emplace(key, 0);
        if (!added) return it->second;
        int best = 0;
        int best_distance = 1 << 30;
        auto consider = [&](int i) {
            const int dr = r - palette_.rgb[3 * i];
            const int dg = g - palette_.rgb[3 * i + 1];
            const int db = b - palette_.rgb[3 * i + 2];
            const int d = dr * dr + dg * dg + db * db;
            // Entries come in order of red, not of index, so the lower index on a tie has to be
            // chosen here.
            if (d < best_distance || (d == best_distance && i < best)) {
                best_distance = d;
                best = i;
            }
        };
        const auto start = std::lower_bound(by_red_.begin(), by_red_.end(), r, [&](int i, int red) {
            return palette_.rgb[3 * i] < red;
        });
        for (auto up = start; up != by_red_.end(); ++up) {
            const int dr = palette_.rgb[3 * *up] - r;
            // Equality must not stop the search, since such an entry can still tie with a lower
            // index. With a best distance of 100, a red 10 away is considered and a red 11 away
            // (121) ends it.
            if (dr * dr > best_distance) break;
            consider(*up);
        }
        for (auto down = start; down != by_red_.begin();) {
            --down;
            const int dr = r - palette_.rgb[3 * *down];
            if (dr * dr > best_distance) break;
            consider(*down);
        }
        it->second = static_cast<uint8_t>(best);
        return it->second;
    }

  private:
    const Palette& palette_;
    std::vector<int> by_red_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

// Mean squared error a channel of the frame shown in `palette` without dithering.
double error_in(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    // Needs more than 32 bits: 64000 pixels off by 255 in all three channels sum to 12484800000.
    long long sum = 0;
    for (int p = 0; p < PICTURE_PIXELS; ++p) {
        const uint8_t* v = &rgb[3 * p];
        const uint8_t* c = &palette.rgb[3 * nearest.find(v[0], v[1], v[2])];
        for (int k = 0; k < 3; ++k) sum += (v[k] - c[k]) * (v[k] - c[k]);
    }
    return double(sum) / (3.0 * PICTURE_PIXELS);
}

std::vector<uint8_t> nearest_indices(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    std::vector<uint8_t> indices(PICTURE_PIXELS);
    for (int p = 0; p < PICTURE_PIXELS; ++p)
        indices[p] = nearest.find(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    return indices;
}

// Floyd-Steinberg, each line in the other direction from the last so that the error does
// not drift one way.
std::vector<uint8_t> dithered_indices(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    std::vector<uint8_t> indices(PICTURE_PIXELS);
    // Errors are kept in sixteenths. Each line has a spare cell at both ends, so the neighbours at
    // x - 1 and x + 1 need no edge checks.
    std::vector<int> error(3 * (PICTURE_WIDTH + 2) * 2, 0);  // this line and the next
    auto at = [&](int line, int x) {
        return &error[3 * ((line & 1) * (PICTURE_WIDTH + 2) + x + 1)];
    };
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        // The next line's cells still hold the errors of the line before this one, already used,
        // and must be cleared before this line adds to them.
        std::fill_n(at(y + 1, -1), 3 * (PICTURE_WIDTH + 2), 0);
        const bool left = y % 2 == 1;
        for (int i = 0; i < PICTURE_WIDTH; ++i) {
            const int x = left ? PICTURE_WIDTH - 1 - i : i;
            const int dir = left ? -1 : 1;
            const uint8_t* v = &rgb[3 * (y * PICTURE_WIDTH + x)];
            int want[3];
            // The clamp keeps find() within a byte a channel: 250 with 160 sixteenths carried
            // becomes 260, then 255. The new error is taken from the clamped value, so the excess
            // is not passed on.
            for (int k = 0; k < 3; ++k) want[k] = std::clamp(v[k] + (at(y, x)[k] + 8) / 16, 0, 255);
            const uint8_t index = nearest.find(want[0], want[1], want[2]);
            indices[y * PICTURE_WIDTH + x] = index;
            for (int k = 0; k < 3; ++k) {
                // An error of 4 sends 28, 12, 20 and 4 sixteenths to the neighbours, 64 in all,
                // which is the whole 4. Shares that fall in the spare cells are dropped.
                const int e = want[k] - palette.rgb[3 * index + k];
                at(y, x + dir)[k] += 7 * e;
                at(y + 1, x - dir)[k] += 3 * e;
                at(y + 1, x)[k] += 5 * e;
                at(y + 1, x + dir)[k] += e;
            }
        }
    }
    return indices;
}

Result quantise(liq_histogram* histogram, liq_attr* attr) {
    liq_result* result = nullptr;
    if (liq_histogram_quantize(histogram, attr, &result) != LIQ_OK || result == nullptr)
        throw ToolError("the colours could not be reduced");
    return Result(result);
}

}  // namespace

std::vector<SourcePicture> quantise_frames(const std::vector<std::vector<uint8_t>>& frames,
                                           bool dither,
                                           void (*progress)(long done, long total, void* context),
                                           void* context) {
    Attr attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    liq_set_max_colors(attr.get(), 256);
    liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits of each channel
    // A minimum of 0 means that no result is refused for being too poor.
    liq_set_quality(attr.get(), 0, 100);

    const size_t n = frames.size();
    // Each frame counts twice, once when measured and once when mapped, so 10 frames make 20
    // steps.
    const long total = static_cast<long>(2 * n);
    long done = 0;
    std::vector<double> own(n);
    for (size_t i = 0; i < n; ++i) {
        Frame f(attr.get(), frames[i]);
        Histogram h(liq_histogram_create(attr.get()));
        if (!h || liq_histogram_add_image(h.get(), attr.get(), f.image.get()) != LIQ_OK)
            throw std::bad_alloc();
        // Measured without dithering, as in serves(), so that the two errors can be compared.
        own[i] = error_in(frames[i], palette_of(quantise(h.get(), attr.get()).get()));
        if (progress) progress(++done, total, context);
    }
    auto serves = [&](size_t i, const Palette& p) {
        // The added 0.25 lets a frame whose own palette is exact, with an error of 0, still share
        // one that is very slightly off.
        return error_in(frames[i], p) <= own[i] * SHARED_PALETTE_TOLERANCE + 0.25;
    };

    std::vector<SourcePicture> out(n);
    size_t start = 0;
    while (start < n) {
        Histogram h(liq_histogram_create(attr.get()));
        if (!h) throw std::bad_alloc();
        {
            // The histogram keeps its own counts of colours, so the frame's pixels can be freed
            // once added.
            Frame f(attr.get(), frames[start]);
            liq_histogram_add_image(h.get(), attr.get(), f.image.get());
        }
        Palette shared = palette_of(quantise(h.get(), attr.get()).get());
        size_t end = start + 1;
        for (; end < n; ++end) {
            Frame f(attr.get(), frames[end]);
            if (liq_histogram_add_image(h.get(), attr.get(), f.image.get()) != LIQ_OK)
                throw std::bad_alloc();
            // A refused frame's colours stay in the histogram, but that does no harm: shared is
            // still the palette from before it, and the next run starts with a new histogram.
            const Palette wider = palette_of(quantise(h.get(), attr.get()).get());
            // The newcomer, the first frame and the middle one stand for the run. With start 4 and
            // end 9 these are frames 9, 4 and 6.
            if (!serves(end, wider) || !serves(start, wider) || !serves((start + end) / 2, wider))
                break;
            shared = wider;
        }
        for (size_t i = start; i < end; ++i) {
            SourcePicture& p = out[i];
            p.width = PICTURE_WIDTH;
            p.height = PICTURE_HEIGHT;
            p.paletted = true;
            p.indices =
                dither ? dithered_indices(frames[i], shared) : nearest_indices(frames[i], shared);
            std::copy(shared.rgb.begin(), shared.rgb.end(), p.palette.begin());
            p.palette_entries = shared.count;
            // The RGB copy is rebuilt from the indices, so it shows the reduced colours, dithering
            // included, and not the frame's original ones.
            p.rgb.resize(3 * PICTURE_PIXELS);
            for (int q = 0; q < PICTURE_PIXELS; ++q)
                std::copy_n(&shared.rgb[3 * p.indices[q]], 3, &p.rgb[3 * q]);
            if (progress) progress(++done, total, context);
        }
        start = end;
    }
    return out;
}
