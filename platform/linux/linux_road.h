// The two ways the picture reaches an SDL window (linux_road_choice.h says which is taken),
// behind one face: a new picture, and the whole window drawn again.
#ifndef KARVELO_LINUX_ROAD_H
#define KARVELO_LINUX_ROAD_H

#include <SDL.h>

#include <cstdint>
#include <memory>

namespace linux_host {

class WindowRoad {
  public:
    virtual ~WindowRoad() = default;
    // A new picture: 64,000 colour indices and the DAC's 256 x 3 six-bit values.
    virtual void show(const uint8_t* pixels, const uint8_t* dac) = 0;
    // The window was exposed or changed size: all of it again, bars and picture.
    virtual void repaint() = 0;
    // SDL_RENDER_TARGETS_RESET and SDL_RENDER_DEVICE_RESET.
    virtual void render_reset(bool device) { (void)device; }
};

// Where the picture lands in an output of this size: the largest 4:3 rectangle, centred.
SDL_Rect picture_rect(int output_width, int output_height);

// Null when the road cannot be had on this window.
std::unique_ptr<WindowRoad> open_surface_road(SDL_Window* window);
std::unique_ptr<WindowRoad> open_renderer_road(SDL_Window* window);

}  // namespace linux_host

#endif
