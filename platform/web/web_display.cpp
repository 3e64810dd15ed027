#include "web_display.h"

#include "web_page.h"

namespace web_host {
namespace {

// Bytes R, G, B, A in memory, as a canvas's ImageData holds them.
constexpr picture::PixelLayout RGBA = {0, 8, 16};

}  // namespace

bool WebDisplay::open(const std::string& title) {
    open_ = web_display_open(title.c_str()) != 0;
    browser_scales_ = open_ && web_display_browser_scales() != 0;
    have_picture_ = false;
    colours_.invalidate();
    if (open_) relayout();
    return open_;
}

void WebDisplay::close() {
    if (open_) web_display_close();
    open_ = false;
}

void WebDisplay::relayout() {
    if (!open_) return;
    picture::Place place = picture::place_in(web_viewport_width(), web_viewport_height());
    if (place.width < 1 || place.height < 1) place = {0, 0, 1, 1};
    if (browser_scales_) {
        // The canvas holds the picture's own pixels; the browser scales them, nearest
        // neighbour, to the place.
        web_display_place(
            place.x, place.y, place.width, place.height, picture::WIDTH, picture::HEIGHT,
            have_picture_ ? reinterpret_cast<const uint8_t*>(colours_.pixels()) : nullptr);
        return;
    }
    scaler_.resize(place.width, place.height);
    scaled_.assign(static_cast<size_t>(place.width) * place.height, 0xFF000000u);
    if (have_picture_) {
        scaler_.scale_all(colours_.pixels(), reinterpret_cast<uint8_t*>(scaled_.data()),
                          place.width * 4);
    }
    web_display_place(place.x, place.y, place.width, place.height, place.width, place.height,
                      reinterpret_cast<const uint8_t*>(scaled_.data()));
}

void WebDisplay::show(const uint8_t* pixels, const uint8_t* dac, uint64_t) {
    if (!open_) return;
    uint32_t palette[256];
    picture::dac_palette(dac, RGBA, palette);
    picture::RowSpan rows = colours_.update(pixels, palette);
    if (!have_picture_ && browser_scales_) {
        // The canvas learns where the picture's pixels are.
        have_picture_ = true;
        relayout();
    }
    have_picture_ = true;
    if (!browser_scales_) {
        rows = scaler_.scale(colours_.pixels(), colours_.changed(),
                             reinterpret_cast<uint8_t*>(scaled_.data()), scaler_.width() * 4);
    }
    // Something drawn: more than the one colour of a cleared screen.
    const uint32_t* p = colours_.pixels();
    bool drawn = false;
    for (int i = 1; i < picture::WIDTH * picture::HEIGHT && !drawn; ++i) drawn = p[i] != p[0];
    web_display_show(rows.first, rows.end, drawn);
}

}  // namespace web_host
