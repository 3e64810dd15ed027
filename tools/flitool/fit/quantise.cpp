#include "fit/quantise.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "parallel.h"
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
    std::array<uint8_t, 768> rgb{};
    int count = 0;
};

// The 6-bit value whose widened form is nearest to v.
uint8_t nearest_vga(uint8_t v) {
    int best = to_vga(v);
    for (int q = std::max(0, best - 1); q <= std::min(63, best + 1); ++q)
        if (std::abs(from_vga(static_cast<uint8_t>(q)) - v) <
            std::abs(from_vga(static_cast<uint8_t>(best)) - v))
            best = q;
    return static_cast<uint8_t>(best);
}

// Each frame as libimagequant wants it: RGBA rows it reads without copying.
struct Frame {
    std::vector<uint8_t> rgba;
    LiqImage image;

    Frame(const liq_attr* attr, const std::vector<uint8_t>& rgb) : rgba(4 * SCREEN_BYTES) {
        for (int p = 0; p < SCREEN_BYTES; ++p) {
            std::copy_n(&rgb[3 * p], 3, &rgba[4 * p]);
            rgba[4 * p + 3] = 255;
        }
        image.reset(liq_image_create_rgba(attr, rgba.data(), SCREEN_WIDTH, SCREEN_HEIGHT, 0));
        if (!image) throw std::bad_alloc();
    }
};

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

// Nearest palette entry by squared RGB distance (the lowest index on a tie). The colour cube
// is cut into cells; for each cell met, the entries that can be nearest to a colour in it are
// listed once (those no farther from the cell at their nearest than the best entry is at its
// farthest), and a colour is looked up among its cell's few. A cell of 8x8x8 values is listed
// from the list of the cell of 16x16x16 that holds it, which holds every entry it can want.
class Nearest {
  public:
    explicit Nearest(const Palette& palette) : count_(palette.count), coarse_(4), fine_(3) {
        for (int i = 0; i < count_; ++i)
            for (int k = 0; k < 3; ++k) entries_[i][k] = palette.rgb[3 * i + k];
        all_.resize(static_cast<size_t>(std::max(count_, 1)));
        for (int i = 0; i < count_; ++i) all_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }

    uint8_t find(int r, int g, int b) {
        const int cell = fine_.cell(r, g, b);
        if (fine_.first[cell] < 0) {
            const int parent = coarse_.cell(r, g, b);
            if (coarse_.first[parent] < 0) list(coarse_, parent, all_.data(), all_.size());
            list(fine_, cell, &coarse_.listed[static_cast<size_t>(coarse_.first[parent])],
                 coarse_.length[parent]);
        }
        const uint8_t* candidate = &fine_.listed[static_cast<size_t>(fine_.first[cell])];
        const uint8_t* const end = candidate + fine_.length[cell];
        int best = *candidate;
        int best_distance = distance(best, r, g, b);
        for (++candidate; candidate != end; ++candidate) {
            const int d = distance(*candidate, r, g, b);
            if (d < best_distance) {  // listed in order of index: the lowest wins a tie
                best_distance = d;
                best = *candidate;
            }
        }
        return static_cast<uint8_t>(best);
    }

  private:
    // Cells of 2^bits values a side, each with its list of entries once it has been met.
    struct Cells {
        explicit Cells(int cell_bits)
            : bits(cell_bits),
              side_bits(8 - cell_bits),
              first(size_t{1} << (3 * side_bits), -1),
              length(first.size(), 0) {}
        int cell(int r, int g, int b) const {
            return (r >> bits) << (2 * side_bits) | (g >> bits) << side_bits | (b >> bits);
        }
        int bits;
        int side_bits;
        std::vector<int> first;  // the cell's place in listed, -1 until it is met
        std::vector<uint16_t> length;
        std::vector<uint8_t> listed;
    };

    int distance(int i, int r, int g, int b) const {
        const int dr = r - entries_[i][0];
        const int dg = g - entries_[i][1];
        const int db = b - entries_[i][2];
        return dr * dr + dg * dg + db * db;
    }

    // Lists the cell's entries out of `from` (in order of index), which holds all it can want.
    void list(Cells& cells, int cell, const uint8_t* from, size_t count) {
        int low[3];
        const int side_mask = (1 << cells.side_bits) - 1;
        for (int k = 0; k < 3; ++k)
            low[k] = (cell >> (cells.side_bits * (2 - k)) & side_mask) << cells.bits;
        const int span = (1 << cells.bits) - 1;
        std::array<int, 256> nearest_at{};
        int bound = 1 << 30;  // the least over entries of their farthest from the cell
        for (size_t n = 0; n < count; ++n) {
            const int i = from[n];
            int near = 0;
            int far = 0;
            for (int k = 0; k < 3; ++k) {
                const int v = entries_[i][k];
                const int gap = std::max({low[k] - v, v - (low[k] + span), 0});
                const int reach = std::max(std::abs(v - low[k]), std::abs(v - low[k] - span));
                near += gap * gap;
                far += reach * reach;
            }
            nearest_at[n] = near;
            bound = std::min(bound, far);
        }
        const size_t first = cells.listed.size();
        cells.first[cell] = static_cast<int>(first);
        for (size_t n = 0; n < count; ++n)
            if (nearest_at[n] <= bound) cells.listed.push_back(from[n]);
        cells.length[cell] = static_cast<uint16_t>(cells.listed.size() - first);
    }

    int count_;
    int entries_[256][3] = {};
    std::vector<uint8_t> all_;  // every entry (entry 0 alone for an empty palette)
    Cells coarse_;
    Cells fine_;
};

// Mean squared error a channel of the frame shown in `palette` without dithering.
double error_in(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    long long sum = 0;
    for (int p = 0; p < SCREEN_BYTES; ++p) {
        const uint8_t* v = &rgb[3 * p];
        const uint8_t* c = &palette.rgb[3 * nearest.find(v[0], v[1], v[2])];
        for (int k = 0; k < 3; ++k) sum += (v[k] - c[k]) * (v[k] - c[k]);
    }
    return double(sum) / (3.0 * SCREEN_BYTES);
}

std::vector<uint8_t> nearest_indices(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    std::vector<uint8_t> indices(SCREEN_BYTES);
    for (int p = 0; p < SCREEN_BYTES; ++p)
        indices[p] = nearest.find(rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    return indices;
}

// Floyd-Steinberg, each line in the other direction from the last so that the error does
// not drift one way.
std::vector<uint8_t> dithered_indices(const std::vector<uint8_t>& rgb, const Palette& palette) {
    Nearest nearest(palette);
    std::vector<uint8_t> indices(SCREEN_BYTES);
    std::vector<int> error(3 * (SCREEN_WIDTH + 2) * 2, 0);  // this line and the next
    auto at = [&](int line, int x) {
        return &error[3 * ((line & 1) * (SCREEN_WIDTH + 2) + x + 1)];
    };
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        std::fill_n(at(y + 1, -1), 3 * (SCREEN_WIDTH + 2), 0);
        const bool left = y % 2 == 1;
        for (int i = 0; i < SCREEN_WIDTH; ++i) {
            const int x = left ? SCREEN_WIDTH - 1 - i : i;
            const int dir = left ? -1 : 1;
            const uint8_t* v = &rgb[3 * (y * SCREEN_WIDTH + x)];
            int want[3];
            for (int k = 0; k < 3; ++k) want[k] = std::clamp(v[k] + (at(y, x)[k] + 8) / 16, 0, 255);
            const uint8_t index = nearest.find(want[0], want[1], want[2]);
            indices[y * SCREEN_WIDTH + x] = index;
            for (int k = 0; k < 3; ++k) {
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

// An 8x8 Bayer pattern added to each pixel before the nearest colour is taken, as large as the
// gaps between the palette's colours are on average.
std::vector<uint8_t> ordered_indices(const std::vector<uint8_t>& rgb, const Palette& palette) {
    static const int bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    Nearest nearest(palette);
    const double levels = std::cbrt(std::max(palette.count, 2));
    const double spread = std::min(255.0, 255.0 / std::max(levels - 1, 0.5));
    std::vector<uint8_t> indices(SCREEN_BYTES);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int offset =
                static_cast<int>(std::lround(((bayer[y & 7][x & 7] + 0.5) / 64 - 0.5) * spread));
            const uint8_t* v = &rgb[3 * (y * SCREEN_WIDTH + x)];
            indices[y * SCREEN_WIDTH + x] =
                nearest.find(std::clamp(v[0] + offset, 0, 255), std::clamp(v[1] + offset, 0, 255),
                             std::clamp(v[2] + offset, 0, 255));
        }
    return indices;
}

std::vector<uint8_t> indices_for(const std::vector<uint8_t>& rgb, const Palette& palette,
                                 Dither dither) {
    switch (dither) {
        case Dither::floyd_steinberg:
            return dithered_indices(rgb, palette);
        case Dither::ordered:
            return ordered_indices(rgb, palette);
        case Dither::none:
            break;
    }
    return nearest_indices(rgb, palette);
}

Result quantise(liq_histogram* histogram, liq_attr* attr) {
    liq_result* result = nullptr;
    if (liq_histogram_quantize(histogram, attr, &result) != LIQ_OK || result == nullptr)
        throw ToolError("the colours could not be reduced");
    return Result(result);
}

// One a thread: libimagequant does not promise that its settings may be shared.
Attr settings(int colours) {
    Attr attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    liq_set_max_colors(attr.get(), colours);
    liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits of each channel
    liq_set_quality(attr.get(), 0, 100);
    return attr;
}

// At most this many frames of a run, spread evenly over it, give its palette: enough to see
// what the run holds, and a long still scene costs no more than a short one.
constexpr size_t MOST_GATHERED = 32;

// The palette of frames first..last. libimagequant empties a histogram as it makes a palette
// of it, so each palette is made of a histogram of its own.
Palette palette_for(const std::vector<std::vector<uint8_t>>& frames, size_t first, size_t last,
                    int colours = 256) {
    Attr attr = settings(colours);
    Histogram histogram(liq_histogram_create(attr.get()));
    if (!histogram) throw std::bad_alloc();
    const size_t length = last - first + 1;
    const size_t taken = std::min(length, MOST_GATHERED);
    for (size_t k = 0; k < taken; ++k) {
        const size_t f = taken == 1 ? first : first + k * (length - 1) / (taken - 1);
        Frame image(attr.get(), frames[f]);
        if (liq_histogram_add_image(histogram.get(), attr.get(), image.image.get()) != LIQ_OK)
            throw std::bad_alloc();
    }
    return palette_of(quantise(histogram.get(), attr.get()).get());
}

// Each frame's own palette, and the palette of it and the next, with what each costs the frames.
struct Own {
    Palette palette;
    double error = 0;
    Palette paired;  // of this frame and the next
    double paired_error = 0, next_paired_error = 0;
};

// A run of frames that may share a palette, split in halves until the palette made of the
// whole run serves it. A run of two is the pair its link was made of.
struct Run {
    size_t first, last;
    Palette palette;
    bool serves = false;
    size_t halves[2] = {SIZE_MAX, SIZE_MAX};  // where in `tried` its halves are, if there
};

class Sharing {
  public:
    Sharing(const std::vector<std::vector<uint8_t>>& frames, const std::function<void()>& tick)
        : frames_(frames), own_(frames.size()) {
        const size_t n = frames.size();
        parallel_for(n, [&](size_t i) {
            own_[i].palette = palette_for(frames, i, i);
            own_[i].error = error_in(frames[i], own_[i].palette);
            if (i + 1 < n) {
                own_[i].paired = palette_for(frames, i, i + 1);
                own_[i].paired_error = error_in(frames[i], own_[i].paired);
                own_[i].next_paired_error = error_in(frames[i + 1], own_[i].paired);
            }
            tick();
        });
    }

    // The palette each frame is shown in.
    std::vector<const Palette*> chosen() {
        std::vector<Run> unsure;
        link(&unsure);
        while (!unsure.empty()) unsure = settle(try_runs(std::move(unsure)));
        std::vector<const Palette*> out(frames_.size());
        for (const Run& run : runs_) {
            const Palette* p = run.first == run.last       ? &own_[run.first].palette
                               : run.last == run.first + 1 ? &own_[run.first].paired
                                                           : &run.palette;
            for (size_t i = run.first; i <= run.last; ++i) out[i] = p;
        }
        return out;
    }

  private:
    static bool known(const Run& r) { return r.last - r.first < 2; }
    bool acceptable(size_t i, double error) const {
        return error <= own_[i].error * SHARED_PALETTE_TOLERANCE + 0.25;
    }
    bool serves(size_t i, const Palette& p) const { return acceptable(i, error_in(frames_[i], p)); }

    // Runs as the links between neighbours make them.
    void link(std::vector<Run>* unsure) {
        const size_t n = frames_.size();
        for (size_t first = 0; first < n;) {
            size_t last = first;
            while (last + 1 < n && acceptable(last + 1, own_[last].next_paired_error) &&
                   acceptable(last, own_[last].paired_error))
                ++last;
            const Run linked{first, last, {}};
            (known(linked) ? runs_ : *unsure).push_back(linked);
            first = last + 1;
        }
    }

    // The runs in doubt tried and, while cores would otherwise be idle, the halves each would
    // be split into if it fails, breadth first: a long run is narrowed down in fewer rounds.
    // The runs in doubt come first in what is returned.
    std::vector<Run> try_runs(std::vector<Run> tried) {
        roots_ = tried.size();
        const size_t workers = static_cast<size_t>(worker_count());
        for (size_t t = 0; t < tried.size() && tried.size() < workers; ++t) {
            const size_t middle = (tried[t].first + tried[t].last) / 2;
            const Run halves[2] = {{tried[t].first, middle, {}}, {middle + 1, tried[t].last, {}}};
            for (int h = 0; h < 2; ++h)
                if (!known(halves[h])) {
                    tried[t].halves[h] = tried.size();
                    tried.push_back(halves[h]);
                }
        }
        parallel_for(tried.size(), [&](size_t t) {
            Run& run = tried[t];
            run.palette = palette_for(frames_, run.first, run.last);
            run.serves = serves(run.first, run.palette) && serves(run.last, run.palette) &&
                         serves((run.first + run.last) / 2, run.palette);
        });
        return tried;
    }

    // The runs that serve kept, the others split; the halves still in doubt are returned.
    std::vector<Run> settle(std::vector<Run> tried) {
        std::vector<Run> unsure;
        std::function<void(size_t)> settle_one = [&](size_t t) {
            Run& run = tried[t];
            if (run.serves) {
                runs_.push_back(std::move(run));
                return;
            }
            const size_t middle = (run.first + run.last) / 2;
            const Run halves[2] = {{run.first, middle, {}}, {middle + 1, run.last, {}}};
            for (int h = 0; h < 2; ++h) {
                if (known(halves[h]))
                    runs_.push_back(halves[h]);
                else if (run.halves[h] != SIZE_MAX)
                    settle_one(run.halves[h]);
                else
                    unsure.push_back(halves[h]);
            }
        };
        for (size_t t = 0; t < roots_; ++t) settle_one(t);
        return unsure;
    }

    const std::vector<std::vector<uint8_t>>& frames_;
    std::vector<Own> own_;
    std::vector<Run> runs_;
    size_t roots_ = 0;
};

Palette fixed_palette(const std::vector<std::array<uint8_t, 3>>& entries) {
    Palette p;
    p.count = static_cast<int>(std::min<size_t>(entries.size(), 256));
    for (int i = 0; i < p.count; ++i)
        for (int k = 0; k < 3; ++k)
            p.rgb[3 * size_t(i) + size_t(k)] = from_vga(to_vga(entries[size_t(i)][size_t(k)]));
    return p;
}

}  // namespace

// Frames are linked to the next where the palette made of the two serves both; a run of
// linked frames shares the palette made of it all if that serves its first, middle and last
// frame, and is otherwise split in halves until it does. Every palette is made on a core of
// its own: each frame's own palette and the palette of each frame with the next all at once,
// then the runs in doubt. A fixed palette, or fewer colours than 256, is one palette for all.
std::vector<SourcePicture> quantise_frames(const std::vector<std::vector<uint8_t>>& frames,
                                           const ColourOptions& colours,
                                           const ProgressCallback& progress) {
    const size_t n = frames.size();
    std::mutex progress_lock;
    long done = 0;
    auto tick = [&] {
        const std::lock_guard<std::mutex> hold(progress_lock);
        if (progress) progress(++done, static_cast<long>(2 * n));
    };
    Palette one;
    std::vector<const Palette*> chosen(n, &one);
    std::optional<Sharing> sharing;  // holds the palettes chosen
    if (!colours.palette.empty()) {
        one = fixed_palette(colours.palette);
    } else if (colours.colours < 256) {
        if (n > 0) one = palette_for(frames, 0, n - 1, std::clamp(colours.colours, 2, 256));
    } else {
        sharing.emplace(frames, tick);
        chosen = sharing->chosen();
    }
    std::vector<SourcePicture> out(n);
    parallel_for(n, [&](size_t i) {
        const Palette& shared = *chosen[i];
        SourcePicture& p = out[i];
        p.width = SCREEN_WIDTH;
        p.height = SCREEN_HEIGHT;
        p.paletted = true;
        p.indices = indices_for(frames[i], shared, colours.dither);
        std::copy(shared.rgb.begin(), shared.rgb.end(), p.palette.begin());
        p.palette_entries = shared.count;
        p.rgb.resize(3 * SCREEN_BYTES);
        for (int q = 0; q < SCREEN_BYTES; ++q)
            std::copy_n(&shared.rgb[3 * p.indices[q]], 3, &p.rgb[3 * q]);
        tick();
    });
    return out;
}
