// The fit of a canvas kept up to date rectangle by rectangle is the fit of the whole canvas,
// byte for byte, whatever the shapes; rows given one at a time in any order fit as the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fit/fit.h"
#include "picture.h"

// One random painting is fitted three ways: by CanvasFitter from rectangles, by RowFitter from
// single rows, and by fit_to_screen in one go, which is the reference for the other two.
TEST(Fit, ACanvasRefittedWhereItChangedIsTheWholeCanvasFitted) {
    struct Case {
        int width, height;
        FitMode mode;
        FitFilter filter = FitFilter::automatic;
    };
    const Case cases[] = {
        {4000, 3000, FitMode::bars},
        {997, 131, FitMode::bars},
        {131, 997, FitMode::fill},
        {200, 150, FitMode::stretch},
        {310, 200, FitMode::bars},
        {45, 30, FitMode::bars},
        {321, 201, FitMode::bars},
        {1000, 10, FitMode::fill},
        {7, 3, FitMode::fill},
        // Each filter both ways, a cubic widened as it shrinks.
        {997, 131, FitMode::bars, FitFilter::cubic},
        {45, 30, FitMode::bars, FitFilter::cubic},
        {997, 131, FitMode::fill, FitFilter::area},
        {45, 30, FitMode::fill, FitFilter::area},
        {997, 131, FitMode::bars, FitFilter::nearest},
        {45, 30, FitMode::stretch, FitFilter::nearest},
    };
    // The fixed seed draws the same rectangles and colours on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> canvas(3 * size_t(c.width) * size_t(c.height), 0);
        const FitStyle style{c.filter, {10, 20, 30}};
        CanvasFitter incremental(c.width, c.height, c.mode, style);
        incremental.update(canvas.data(), 0, 0, c.width, c.height);
        for (int n = 0; n < 40; ++n) {
            // Sides run from 1 to a third of the canvas: 7x3 gives a w of 1 or 2 and an h of 1.
            // The max keeps the modulus above zero for a side under 3.
            const int w = 1 + static_cast<int>(random() % uint32_t(std::max(1, c.width / 3)));
            const int h = 1 + static_cast<int>(random() % uint32_t(std::max(1, c.height / 3)));
            // The + 1 lets a rectangle touch the far edge but not cross it: with width 7 and w 2,
            // x is 0 to 5, and 5 + 2 is 7.
            const int x = static_cast<int>(random() % uint32_t(c.width - w + 1));
            const int y = static_cast<int>(random() % uint32_t(c.height - h + 1));
            const uint8_t v[3] = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
            for (int r = y; r < y + h; ++r)
                for (int q = x; q < x + w; ++q)
                    std::copy(v, v + 3, &canvas[3 * (size_t(r) * size_t(c.width) + size_t(q))]);
            incremental.update(canvas.data(), x, y, w, h);
        }
        // The comparison comes once, after 40 updates, so a mismatch does not tell which rectangle
        // caused it.
        SourcePicture whole;
        whole.width = c.width;
        whole.height = c.height;
        whole.rgb = canvas;
        EXPECT_TRUE(incremental.screen() == fit_to_screen(whole, c.mode, style));

        // The rows backwards, as an interlaced or streamed reader may give them.
        RowFitter rows(c.width, c.height, c.mode, style);
        // A row the fitter does not want is never given, and the result must still match.
        for (int y = c.height - 1; y >= 0; --y)
            if (rows.wants(y)) rows.add_row(y, &canvas[3 * size_t(y) * size_t(c.width)]);
        EXPECT_TRUE(rows.result() == fit_to_screen(whole, c.mode, style));
    }
}

TEST(Fit, OneColourStaysThatColourAndTheBarsStayBlack) {
    for (const auto& [w, h] : {std::pair{8000, 6000}, {16400, 200}, {3, 5000}, {80, 60}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        SourcePicture p;
        p.width = w;
        p.height = h;
        p.rgb.assign(3 * size_t(w) * size_t(h), 0);
        // Three different values make swapped channels show as well as rounding errors.
        for (size_t i = 0; i < p.rgb.size(); i += 3)
            p.rgb[i] = 200, p.rgb[i + 1] = 17, p.rgb[i + 2] = 99;
        const std::vector<uint8_t> fitted = fit_to_screen(p, FitMode::bars);
        const ScreenRect r = fit_placement(w, h, FitMode::bars);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                // The rectangle is half-open: column r.x + r.w is already bar.
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                const uint8_t* c = &fitted[3 * size_t(y * SCREEN_WIDTH + x)];
                // ASSERT ends the test at the first wrong pixel, sizes still to come included,
                // rather than report thousands of them.
                ASSERT_EQ(c[0], inside ? 200 : 0) << x << "," << y;
                ASSERT_EQ(c[1], inside ? 17 : 0) << x << "," << y;
                ASSERT_EQ(c[2], inside ? 99 : 0) << x << "," << y;
            }
    }
}
