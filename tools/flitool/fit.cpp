// Scaling through pixman: a separable convolution whose kernels are the box of each source
// pixel and the box of each screen pixel (an exact area average) when shrinking, and a cubic
// when enlarging, with the edge pixels repeated outward so that no black bleeds in.
#include "fit.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "picture.h"
#include "tool_error.h"

namespace {

// The screen's pixel is 6/5 as tall as wide: 320x200 on a 4:3 display.
constexpr double SCREEN_ASPECT = 4.0 / 3.0;

struct Rect {
    long x, y, w, h;
};

// Where the whole source lands on the screen, in screen pixels (for fill, larger than it).
Rect placement(int width, int height, FitMode mode) {
    if (mode == FitMode::stretch) return {0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
    const double aspect = double(width) / height;
    const bool wider = aspect > SCREEN_ASPECT;
    long w = PICTURE_WIDTH;
    long h = PICTURE_HEIGHT;
    if (wider == (mode == FitMode::bars))
        h = std::lround(PICTURE_HEIGHT * SCREEN_ASPECT / aspect);
    else
        w = std::lround(PICTURE_WIDTH * aspect / SCREEN_ASPECT);
    w = std::max(w, 1L);
    h = std::max(h, 1L);
    return {(PICTURE_WIDTH - w) / 2, (PICTURE_HEIGHT - h) / 2, w, h};
}

struct ImageUnref {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageUnref>;

}  // namespace

std::vector<uint8_t> fit_to_screen(const SourcePicture& picture, FitMode mode) {
    const int width = picture.width;
    const int height = picture.height;
    if (width == PICTURE_WIDTH && height == PICTURE_HEIGHT) return picture.rgb;

    const size_t pixels = size_t(width) * size_t(height);
    std::vector<uint32_t> source(pixels);
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* v = &picture.rgb[3 * p];
        source[p] = uint32_t{v[0]} << 16 | uint32_t{v[1]} << 8 | v[2];
    }
    std::vector<uint32_t> screen(PICTURE_PIXELS, 0);
    Image src(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, source.data(), width * 4));
    Image dst(pixman_image_create_bits(PIXMAN_x8r8g8b8, PICTURE_WIDTH, PICTURE_HEIGHT,
                                       screen.data(), PICTURE_WIDTH * 4));
    if (!src || !dst) throw std::bad_alloc();

    const Rect r = placement(width, height, mode);
    const double scale_x = double(width) / r.w;  // source pixels a screen pixel
    const double scale_y = double(height) / r.h;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale_x),
                                pixman_double_to_fixed(scale_y));
    pixman_image_set_transform(src.get(), &transform);
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);
    const pixman_kernel_t reconstruct_x = scale_x > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_CUBIC;
    const pixman_kernel_t reconstruct_y = scale_y > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_CUBIC;
    const pixman_kernel_t sample_x = scale_x > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE;
    const pixman_kernel_t sample_y = scale_y > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE;
    int values = 0;
    std::unique_ptr<pixman_fixed_t, decltype(&free)> filter(
        pixman_filter_create_separable_convolution(&values, pixman_double_to_fixed(scale_x),
                                                   pixman_double_to_fixed(scale_y), reconstruct_x,
                                                   reconstruct_y, sample_x, sample_y, 4, 4),
        &free);
    if (!filter || !pixman_image_set_filter(src.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION,
                                            filter.get(), values))
        throw std::bad_alloc();

    // Only the part of the placement that is on the screen; the rest stays black.
    const long x0 = std::max(r.x, 0L);
    const long y0 = std::max(r.y, 0L);
    const long x1 = std::min(r.x + r.w, long{PICTURE_WIDTH});
    const long y1 = std::min(r.y + r.h, long{PICTURE_HEIGHT});
    pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, dst.get(),
                             static_cast<int32_t>(x0 - r.x), static_cast<int32_t>(y0 - r.y), 0, 0,
                             static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                             static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));

    std::vector<uint8_t> rgb(3 * PICTURE_PIXELS);
    for (int p = 0; p < PICTURE_PIXELS; ++p) {
        rgb[3 * p] = static_cast<uint8_t>(screen[p] >> 16);
        rgb[3 * p + 1] = static_cast<uint8_t>(screen[p] >> 8);
        rgb[3 * p + 2] = static_cast<uint8_t>(screen[p]);
    }
    return rgb;
}
