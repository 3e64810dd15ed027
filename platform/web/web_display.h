// The VGA's monitor in a web page: a canvas filling the viewport, the 320x200 picture at 4:3
// on black, crisp.
#ifndef KARVELO_WEB_DISPLAY_H
#define KARVELO_WEB_DISPLAY_H

#include <cstdint>
#include <string>

#include "display.h"

namespace vpc {

class WebDisplay : public Display {
  public:
    bool open(const std::string& title) override;
    void close() override;
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override;

    // The viewport changed size: the picture's place follows.
    void relayout();

  private:
    bool open_ = false;
    uint32_t rgba_[320 * 200];
};

}  // namespace vpc

#endif
