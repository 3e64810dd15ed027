// The window carries karvelo's own icon, where window managers and task bars look for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "linux_sdl_display.h"
#include "linux_window_icon.h"
#include "x_session.h"

// After the others: Xlib's macros (None, Status, Bool) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace window_test;

namespace {

// _NET_WM_ICON: width, height, then the pixels as 0xAARRGGBB, each in a long.
std::optional<linux_host::IconPixels> icon_on(const std::string& display_name,
                                              unsigned long window) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<linux_host::IconPixels> icon;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
        format == 32 && count >= 2) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        if (values[0] == values[1] && count == 2 + values[0] * values[1]) {
            icon = linux_host::IconPixels{static_cast<int>(values[0]), {}};
            for (unsigned long i = 2; i < count; ++i)
                icon->argb.push_back(static_cast<uint32_t>(values[i]));
        }
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return icon;
}

}  // namespace

TEST(WindowIcon, TheWindowShowsTheProgramsIcon) {
    Xvfb x(640, 480);
    ASSERT_TRUE(x.running());
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    // The window is on the screen from its first picture on.
    const std::vector<uint8_t> pixels(64000), dac(768);
    display.show(pixels.data(), dac.data(), 0);
    std::vector<WindowInfo> windows;
    eventually(3, [&] {
        windows = top_windows(x.display());
        return windows.size() == 1;
    });
    ASSERT_EQ(windows.size(), 1u);

    const std::optional<linux_host::IconPixels> shown = icon_on(x.display(), windows[0].id);
    ASSERT_TRUE(shown.has_value()) << "no icon on the window";
    const linux_host::IconPixels icon = linux_host::window_icon_pixels();
    EXPECT_EQ(shown->size, icon.size);
    EXPECT_EQ(shown->argb, icon.argb);
    // A picture with see-through corners, not a blank square.
    EXPECT_EQ(icon.argb.front() >> 24, 0u);
    EXPECT_GT(std::count_if(icon.argb.begin(), icon.argb.end(),
                            [](uint32_t p) { return p >> 24 == 0xFF; }),
              icon.size * icon.size / 2);
}
