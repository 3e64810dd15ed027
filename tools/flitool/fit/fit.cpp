#include "fit/fit.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "picture.h"

namespace {

// The screen's pixel is 6/5 as tall as wide: 320x200 on a 4:3 display.
constexpr double SCREEN_ASPECT = 4.0 / 3.0;

// Catmull-Rom: passes through the source pixels, so that enlarging keeps edges crisp.
double cubic(double t) {
    t = std::fabs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

ScreenRect fit_placement(long width, long height, FitMode mode) {
    if (mode == FitMode::stretch) return {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const double aspect = double(width) / double(height);
    const bool wider = aspect > SCREEN_ASPECT;
    long w = SCREEN_WIDTH;
    long h = SCREEN_HEIGHT;
    if (wider == (mode == FitMode::bars))
        h = std::lround(SCREEN_HEIGHT * SCREEN_ASPECT / aspect);
    else
        w = std::lround(SCREEN_WIDTH * aspect / SCREEN_ASPECT);
    w = std::max(w, 1L);
    h = std::max(h, 1L);
    return {(SCREEN_WIDTH - w) / 2, (SCREEN_HEIGHT - h) / 2, w, h};
}

namespace {

// The screen pixel at `p` of a placement of `scale` source pixels a screen pixel: the weights of
// the run of source pixels from *lo that it is made of.
std::vector<double> weights_for(long source, long p, double scale, FitFilter filter, long* lo) {
    std::vector<double> w;
    if (filter == FitFilter::nearest) {
        *lo = std::clamp(static_cast<long>(std::floor((p + 0.5) * scale)), 0L, source - 1);
        w.push_back(1.0);
    } else if (filter == FitFilter::area || (filter == FitFilter::automatic && scale > 1)) {
        // The screen pixel covers [a, b) of the source: each source pixel weighs by how much
        // of it lies inside.
        const double a = p * scale;
        const double b = std::min((p + 1) * scale, double(source));
        *lo = std::min(static_cast<long>(std::floor(a)), source - 1);
        const long hi = std::max(std::min(static_cast<long>(std::ceil(b)), source), *lo + 1);
        for (long k = *lo; k < hi; ++k)
            w.push_back(std::max(0.0, std::min(b, double(k + 1)) - std::max(a, double(k))));
    } else {
        // The screen pixel's centre in source coordinates; a cubic over the four source pixels
        // around it, widened to cover as many as a screen pixel spans where it shrinks. Those
        // past an edge are the edge pixel again.
        const double c = (p + 0.5) * scale - 0.5;
        const double width = std::max(scale, 1.0);
        const long k0 = static_cast<long>(std::floor(c - 2 * width)) + 1;
        const long k1 = static_cast<long>(std::floor(c + 2 * width));
        *lo = std::clamp(k0, 0L, source - 1);
        const long hi = std::clamp(k1, 0L, source - 1);
        w.assign(static_cast<size_t>(hi - *lo + 1), 0.0);
        for (long k = k0; k <= k1; ++k)
            w[static_cast<size_t>(std::clamp(k, *lo, hi) - *lo)] += cubic((c - double(k)) / width);
    }
    return w;
}

}  // namespace

FitAxis::FitAxis(long source, long place_at, long place_length, long screen, FitFilter filter) {
    const long begin = std::max(place_at, 0L);
    const long end = std::min(place_at + place_length, screen);
    first_ = static_cast<int>(begin);
    const double scale = double(source) / double(place_length);  // source pixels a screen pixel
    std::vector<double> w;
    for (long s = begin; s < end; ++s) {
        const long p = s - place_at;
        long lo = 0;
        w = weights_for(source, p, scale, filter, &lo);
        double total = 0;
        for (double v : w) total += v;
        // A box's ends that cover nothing are trimmed, so that runs touch only what they use;
        // a cubic's runs are kept whole, so that they move on monotonically as the halving in
        // `touched` needs.
        size_t a = 0, b = w.size();
        const bool box = filter == FitFilter::area || (filter == FitFilter::automatic && scale > 1);
        while (box && b - a > 1 && std::fabs(w[a]) < 1e-9) ++a;
        while (box && b - a > 1 && std::fabs(w[b - 1]) < 1e-9) --b;
        from_.push_back(lo + static_cast<long>(a));
        taps_.push_back(static_cast<int>(b - a));
        at_.push_back(weights_.size());
        for (size_t k = a; k < b; ++k)
            weights_.push_back(static_cast<float>(total != 0 ? w[k] / total : 0));
    }
}

std::pair<int, int> FitAxis::touched(long a, long b) const {
    // Runs move on monotonically, so both ends are found by halving.
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (from(mid) + taps(mid) <= a)
            lo = mid + 1;
        else
            hi = mid;
    }
    int end = lo;
    hi = count();
    while (end < hi) {
        const int mid = (end + hi) / 2;
        if (from(mid) < b)
            end = mid + 1;
        else
            hi = mid;
    }
    return {lo, end};
}

RowFitter::RowFitter(long width, long height, FitMode mode, const FitStyle& style)
    : x_(width, fit_placement(width, height, mode).x, fit_placement(width, height, mode).w,
         SCREEN_WIDTH, style.filter),
      y_(height, fit_placement(width, height, mode).y, fit_placement(width, height, mode).h,
         SCREEN_HEIGHT, style.filter),
      background_(style.background),
      line_(3 * static_cast<size_t>(x_.count())),
      sums_(3 * static_cast<size_t>(x_.count()) * static_cast<size_t>(y_.count()), 0.0f) {}

bool RowFitter::wants(long y) const {
    const auto [lo, hi] = y_.touched(y, y + 1);
    return lo < hi;
}

void RowFitter::add_row(long y, const uint8_t* rgb) {
    const auto [lo, hi] = y_.touched(y, y + 1);
    if (lo >= hi) return;
    const int columns = x_.count();
    for (int i = 0; i < columns; ++i) {
        const float* w = x_.weights(i);
        const uint8_t* p = rgb + 3 * x_.from(i);
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < x_.taps(i); ++k, p += 3) {
            r += w[k] * p[0];
            g += w[k] * p[1];
            b += w[k] * p[2];
        }
        line_[3 * size_t(i)] = r;
        line_[3 * size_t(i) + 1] = g;
        line_[3 * size_t(i) + 2] = b;
    }
    for (int j = lo; j < hi; ++j) {
        const float wy = y_.weights(j)[y - y_.from(j)];
        float* out = &sums_[3 * size_t(j) * size_t(columns)];
        for (size_t k = 0; k < line_.size(); ++k) out[k] += wy * line_[k];
    }
}

namespace {

// The screen in the background colour, where the bars show it.
std::vector<uint8_t> background_screen(const std::array<uint8_t, 3>& background) {
    std::vector<uint8_t> rgb(3 * SCREEN_BYTES);
    for (size_t p = 0; p < rgb.size(); p += 3) std::copy_n(background.begin(), 3, &rgb[p]);
    return rgb;
}

}  // namespace

std::vector<uint8_t> RowFitter::result() const {
    std::vector<uint8_t> rgb = background_screen(background_);
    const int columns = x_.count();
    for (int j = 0; j < y_.count(); ++j)
        for (int i = 0; i < columns; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[3 * (size_t(y_.first() + j) * SCREEN_WIDTH + size_t(x_.first() + i)) + c] =
                    to_byte(sums_[3 * (size_t(j) * size_t(columns) + size_t(i)) + size_t(c)]);
    return rgb;
}

CanvasFitter::CanvasFitter(long width, long height, FitMode mode, const FitStyle& style)
    : width_(width),
      x_(width, fit_placement(width, height, mode).x, fit_placement(width, height, mode).w,
         SCREEN_WIDTH, style.filter),
      y_(height, fit_placement(width, height, mode).y, fit_placement(width, height, mode).h,
         SCREEN_HEIGHT, style.filter),
      screen_(background_screen(style.background)) {}

void CanvasFitter::update(const uint8_t* canvas, long x, long y, long w, long h) {
    if (w <= 0 || h <= 0) return;
    const std::pair<int, int> columns = x_.touched(x, x + w);
    const int x0 = columns.first, x1 = columns.second;
    const std::pair<int, int> lines = y_.touched(y, y + h);
    const int y0 = lines.first, y1 = lines.second;
    // Below some four million source pixels, threads cost more than they save.
    constexpr long long ALONE = 4LL << 20;
    const int rows = y1 - y0;
    const int pieces =
        static_cast<long long>(w) * h < ALONE || rows < 2 ? 1 : std::min(rows, 2 * worker_count());
    if (pieces == 1) {
        update_rows(canvas, x0, x1, y0, y1);
        return;
    }
    parallel_for(static_cast<size_t>(pieces), [&](size_t i) {
        const int a = y0 + static_cast<int>(i) * rows / pieces;
        const int b = y0 + (static_cast<int>(i) + 1) * rows / pieces;
        update_rows(canvas, x0, x1, a, b);
    });
}

void CanvasFitter::update_rows(const uint8_t* canvas, long x, long w, int y0, int y1) {
    const auto [x0, x1] = x_.touched(x, x + w);
    update_rows(canvas, x0, x1, y0, y1);
}

// Screen rows [y0, y1), columns [x0, x1) of the visible part, fitted again from the canvas.
void CanvasFitter::update_rows(const uint8_t* canvas, int x0, int x1, int y0, int y1) {
    std::vector<float> line(3 * size_t(x1 - x0));
    // Each column's run, looked up once rather than for every row it is summed on.
    struct Column {
        long from;
        int taps;
        const float* weights;
    };
    std::vector<Column> columns;
    for (int i = x0; i < x1; ++i) columns.push_back({x_.from(i), x_.taps(i), x_.weights(i)});
    for (int j = y0; j < y1; ++j) {
        std::fill(line.begin(), line.end(), 0.0f);
        const float* wy = y_.weights(j);
        for (int t = 0; t < y_.taps(j); ++t) {
            const uint8_t* row = canvas + 3 * size_t(y_.from(j) + t) * size_t(width_);
            for (int i = x0; i < x1; ++i) {
                const Column& column = columns[size_t(i - x0)];
                const float* wx = column.weights;
                const uint8_t* p = row + 3 * column.from;
                float r = 0, g = 0, b = 0;
                for (int k = 0; k < column.taps; ++k, p += 3) {
                    r += wx[k] * p[0];
                    g += wx[k] * p[1];
                    b += wx[k] * p[2];
                }
                float* out = &line[3 * size_t(i - x0)];
                out[0] += wy[t] * r;
                out[1] += wy[t] * g;
                out[2] += wy[t] * b;
            }
        }
        uint8_t* out =
            &screen_[3 * (size_t(y_.first() + j) * SCREEN_WIDTH + size_t(x_.first() + x0))];
        for (size_t k = 0; k < line.size(); ++k) out[k] = to_byte(line[k]);
    }
}

std::vector<uint8_t> fit_to_screen(const SourcePicture& picture, FitMode mode,
                                   const FitStyle& style) {
    if (picture.width == SCREEN_WIDTH && picture.height == SCREEN_HEIGHT) return picture.rgb;
    RowFitter fitter(picture.width, picture.height, mode, style);
    for (long y = 0; y < picture.height; ++y)
        if (fitter.wants(y)) fitter.add_row(y, &picture.rgb[3 * size_t(y) * size_t(picture.width)]);
    return fitter.result();
}
