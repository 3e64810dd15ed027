// The program's icon on its window: the same picture the desktop shows for karvelo
// (data/karvelo.svg), painted from the rectangles the build takes out of that file.
#ifndef KARVELO_LINUX_WINDOW_ICON_H
#define KARVELO_LINUX_WINDOW_ICON_H

#include <SDL_video.h>

#include <cstdint>
#include <vector>

namespace linux_host {

// Gives `window` the icon; a window that cannot take one goes without.
void set_window_icon(SDL_Window* window);

// The icon as set: `size` by `size` pixels, 0xAARRGGBB, row by row.
struct IconPixels {
    int size;
    std::vector<uint32_t> argb;
};
IconPixels window_icon_pixels();

}  // namespace linux_host

#endif
