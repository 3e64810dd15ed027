// What stands for the VGA's monitor on the host: an SDL2 window for the program, a recording
// display for tests, or nothing at all.
#ifndef KARVELO_VPC_DISPLAY_H
#define KARVELO_VPC_DISPLAY_H

#include <cstdint>
#include <memory>
#include <string>

namespace vpc {

class Display {
  public:
    virtual ~Display() = default;
    // Switching into mode 13h; false when no display can be had.
    virtual bool open(const std::string& title) = 0;
    // Switching back to a text mode.
    virtual void close() = 0;
    // A new picture at a retrace: 64,000 pixels and the DAC's 256 x 3 six-bit values.
    virtual void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) = 0;
    // Called at every service point while open: window events, key presses. The display
    // decides how often it really looks.
    virtual void poll_events() {}
};

// No monitor: mode 13h cannot be set.
class NoDisplay : public Display {
  public:
    bool open(const std::string&) override { return false; }
    void close() override {}
    void show(const uint8_t*, const uint8_t*, uint64_t) override {}
};

void set_display(std::unique_ptr<Display> display);
Display& display();
// The window's title, set by the start-up from the program's and the file's name.
void set_display_title(std::string title);

}  // namespace vpc

#endif
