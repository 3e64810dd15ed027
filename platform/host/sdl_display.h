// The VGA's monitor on the host: a full-screen SDL2 window showing the 320x200 picture at
// 4:3, and the keyboard in front of it.
#ifndef KARVELO_HOST_SDL_DISPLAY_H
#define KARVELO_HOST_SDL_DISPLAY_H

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "display.h"

namespace vpc {

class SdlDisplay : public Display {
  public:
    ~SdlDisplay() override;
    bool open(const std::string& title) override;
    void close() override;
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override;
    void poll_events() override;

    // Where the picture lands in an output of this size: the largest 4:3 rectangle, centred.
    static SDL_Rect picture_rect(int output_width, int output_height);

  private:
    void handle(const SDL_Event& event);
    void present();
    bool make_scaled_texture(int output_width, int output_height);
    void destroy();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // 320x200, as the VGA sends it
    SDL_Texture* scaled_ = nullptr;   // integer multiple of it, pixels kept square-edged
    int scaled_for_width_ = 0;
    int scaled_for_height_ = 0;
    bool have_picture_ = false;
    bool quit_pushed_ = false;
    std::vector<uint32_t> rgb_;
    std::chrono::steady_clock::time_point next_look_{};
};

}  // namespace vpc

#endif
