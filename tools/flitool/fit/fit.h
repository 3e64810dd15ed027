// A picture of any size fitted into the 320x200 screen as it will be seen: the screen fills a
// 4:3 display, so its pixels are taller than wide, and a source of square pixels keeps its
// shape only if it is squeezed to 5/6 of its height.
//
// The fit is separable: each screen pixel is a weighted sum of a run of source pixels along
// each axis, an exact area average when shrinking and a Catmull-Rom cubic when enlarging, with
// the edge pixels repeated outward so that no black bleeds in. Because each screen pixel
// depends on a small run of source pixels only, a picture can be fitted from its rows as they
// are decoded (RowFitter, whose memory follows the screen, not the source), and a canvas whose
// small rectangles change can be fitted again for the cost of those rectangles (CanvasFitter).
#ifndef KARVELO_FLITOOL_FIT_H
#define KARVELO_FLITOOL_FIT_H

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "read/source_picture.h"

// Where the whole source lands on the screen, in screen pixels (for fill, larger than it).
struct ScreenRect {
    long x, y, w, h;
};
ScreenRect fit_placement(long width, long height, FitMode mode);

// One axis: for each visible screen position, the run of source positions it sums and their
// weights.
class FitAxis {
  public:
    FitAxis(long source, long place_at, long place_length, long screen,
            FitFilter filter = FitFilter::automatic);
    int first() const { return first_; }  // the first visible screen position
    int count() const { return static_cast<int>(from_.size()); }
    long from(int i) const { return from_[static_cast<size_t>(i)]; }
    int taps(int i) const { return taps_[static_cast<size_t>(i)]; }
    const float* weights(int i) const { return &weights_[at_[static_cast<size_t>(i)]]; }
    // The visible positions [lo, hi) whose runs touch source positions [a, b).
    std::pair<int, int> touched(long a, long b) const;

  private:
    int first_ = 0;
    std::vector<long> from_;
    std::vector<int> taps_;
    std::vector<size_t> at_;
    std::vector<float> weights_;
};

// Rows of RGB in any order, each at most once, summed into the screen as they come.
class RowFitter {
  public:
    RowFitter(long width, long height, FitMode mode, const FitStyle& style = {});
    // False when no screen pixel uses the row (it is cropped away), so a caller may skip it.
    bool wants(long y) const;
    void add_row(long y, const uint8_t* rgb);  // width x red, green, blue
    std::vector<uint8_t> result() const;       // 320x200 RGB

  private:
    FitAxis x_, y_;
    std::array<uint8_t, 3> background_;
    std::vector<float> line_;  // the row being added, summed along x
    std::vector<float> sums_;  // visible rows x visible columns x 3
};

// An RGB canvas of the source's size whose rectangles change; the screen follows it.
class CanvasFitter {
  public:
    CanvasFitter(long width, long height, FitMode mode, const FitStyle& style = {});
    // The canvas changed inside the rectangle (clipped to the canvas by the caller). A large
    // rectangle is fitted on all cores.
    void update(const uint8_t* canvas, long x, long y, long w, long h);
    const std::vector<uint8_t>& screen() const { return screen_; }  // 320x200 RGB

    // For fitting a rectangle while it is drawn: the visible rows [lo, hi) that use source
    // rows [y, y + h), the source row each needs up to (not included), and those rows fitted
    // again across the columns that use source columns [x, x + w). Rows apart may be fitted
    // on threads apart.
    std::pair<int, int> rows_using(long y, long h) const { return y_.touched(y, y + h); }
    long rows_end(int j) const { return y_.from(j) + y_.taps(j); }
    void update_rows(const uint8_t* canvas, long x, long w, int y0, int y1);

  private:
    void update_rows(const uint8_t* canvas, int x0, int x1, int y0, int y1);

    long width_;
    FitAxis x_, y_;
    std::vector<uint8_t> screen_;
};

// 320x200 RGB. A 320x200 picture is taken as a picture of this screen and comes back as it is.
std::vector<uint8_t> fit_to_screen(const SourcePicture& picture, FitMode mode,
                                   const FitStyle& style = {});

#endif
