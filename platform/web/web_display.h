// The VGA's monitor in a web page: a canvas over the picture's 4:3 place in the viewport, on
// black, the picture scaled into it crisp by the shared scaler.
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
    picture::PictureColours colours_;
    picture::PictureScaler scaler_;
    std::vector<uint32_t> scaled_;  // the place's pixels, R, G, B, A bytes
};

}  // namespace web_host

#endif
