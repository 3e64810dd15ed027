/*
 * Paints a table of coloured rectangles into a square pixel buffer, then lends that buffer to SDL
 * as a surface to set a window's icon.
 */
#include "linux_window_icon.h"

namespace linux_host {
namespace {

struct IconRect {
    int x, y, width, height;
    uint32_t rgb;
};

#include "window_icon_rects.inc"

}  // namespace

IconPixels window_icon_pixels() {
    IconPixels icon{ICON_SIZE, std::vector<uint32_t>(ICON_SIZE * ICON_SIZE, 0)};
    // In the order the file draws them, as an SVG renderer paints them.
    for (const IconRect& r : ICON_RECTS) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            // Nothing is clipped: each rectangle must lie inside the ICON_SIZE square.
            for (int x = r.x; x < r.x + r.width; ++x)
                icon.argb[y * ICON_SIZE + x] = 0xFF000000u | r.rgb;
        }
    }
    return icon;
}

void set_window_icon(SDL_Window* window) {
    if (window == nullptr) return;
    IconPixels icon = window_icon_pixels();
    // The surface borrows these pixels without copying them, so `icon` must outlive it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.argb.data(), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace linux_host
