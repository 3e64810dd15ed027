// The VGA's monitor on the host: a full-screen SDL2 window showing the 320x200 picture at
// 4:3, and the keyboard in front of it.
#ifndef KARVELO_LINUX_SDL_DISPLAY_H
#define KARVELO_LINUX_SDL_DISPLAY_H

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "vpc_display.h"
#include "linux_road_choice.h"
#include "linux_road.h"

namespace linux_host {

class SdlDisplay : public vpc::Display {
  public:
    ~SdlDisplay() override;
    bool open(const std::string& title) override;
    void close() override;
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override;
    void poll_events() override;

    // The road the open window takes.
    Road road() const { return road_; }
    // Memory ran out while the window was showing: it was closed and playback stopped.
    bool ran_out_of_memory() const { return out_of_memory_; }

  private:
    bool make_window(const std::string& title);
    void handle(const SDL_Event& event);
    void destroy();
    void give_up_for_memory();

    SDL_Window* window_ = nullptr;
    std::unique_ptr<WindowRoad> picture_;
    Road road_ = Road::SOFTWARE;
    bool quit_pushed_ = false;
    bool shown_ = false;  // mapped on the screen: from the first picture on
    bool out_of_memory_ = false;
    std::chrono::steady_clock::time_point next_look_{};
};

}  // namespace linux_host

#endif
