#include "web_display.h"

#include "vpc_vga.h"
#include "web_page.h"

namespace vpc {
namespace {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

struct Place {
    int x, y, w, h;
};

// The largest 4:3 rectangle in the viewport, centred.
Place picture_place(int width, int height) {
    Place r;
    if (static_cast<int64_t>(width) * 3 >= static_cast<int64_t>(height) * 4) {
        r.h = height;
        r.w = static_cast<int>((static_cast<int64_t>(height) * 4 + 1) / 3);
        if (r.w > width) r.w = width;
    } else {
        r.w = width;
        r.h = static_cast<int>((static_cast<int64_t>(width) * 3 + 2) / 4);
        if (r.h > height) r.h = height;
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

}  // namespace

bool WebDisplay::open(const std::string& title) {
    open_ = web_display_open(title.c_str()) != 0;
    if (open_) relayout();
    return open_;
}

void WebDisplay::close() {
    if (open_) web_display_close();
    open_ = false;
}

void WebDisplay::relayout() {
    if (!open_) return;
    const Place place = picture_place(web_viewport_width(), web_viewport_height());
    // Nearest-neighbour up to a whole multiple at least as large as the place; the page's
    // one smooth step takes it down to the place.
    const int across = place.w > PICTURE_WIDTH ? ceil_div(place.w, PICTURE_WIDTH) : 1;
    const int down = place.h > PICTURE_HEIGHT ? ceil_div(place.h, PICTURE_HEIGHT) : 1;
    web_display_place(place.x, place.y, place.w, place.h, across, down);
}

void WebDisplay::show(const uint8_t* pixels, const uint8_t* dac, uint64_t) {
    if (!open_) return;
    // Bytes R, G, B, A in memory: little-endian words A << 24 | B << 16 | G << 8 | R.
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = dac + 3 * i;
        palette[i] = 0xFF000000u | static_cast<uint32_t>(dac_widen(e[2])) << 16 |
                     static_cast<uint32_t>(dac_widen(e[1])) << 8 | dac_widen(e[0]);
    }
    uint32_t seen = 0;
    for (int i = 0; i < PICTURE_WIDTH * PICTURE_HEIGHT; ++i) {
        rgba_[i] = palette[pixels[i]];
        seen |= rgba_[i];
    }
    web_display_show(reinterpret_cast<const uint8_t*>(rgba_), (seen & 0x00FFFFFFu) != 0);
}

}  // namespace vpc
