// The VGA's monitor in a web page: a canvas over the picture's 4:3 place in the viewport, on
// black. Two ways: the picture's own 320x200 pixels, which the browser scales nearest
// neighbour, or the picture scaled into the place's device pixels by the shared scaler.
#ifndef KARVELO_WEB_DISPLAY_H
#define KARVELO_WEB_DISPLAY_H

#include <cstdint>
#include <string>
#include <vector>

#include "vpc_display.h"
#include "host_picture_scaler.h"

namespace web_host {

class WebDisplay : public vpc::Display {
  public:
    bool open(const std::string& title) override;
    void close() override;
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override;

    // The viewport changed size: the picture's place follows.
    void relayout();

  private:
    bool open_ = false;
    bool have_picture_ = false;
    bool browser_scales_ = false;  // the canvas is 320x200 and the browser scales it
    picture::PictureColours colours_;
    picture::PictureScaler scaler_;
    std::vector<uint32_t> scaled_;  // the place's pixels, R, G, B, A bytes
};

}  // namespace web_host

#endif
