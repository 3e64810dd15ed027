// The SDL display on its own, in this process, on a private X server: the picture, the
// repaint after an expose, the keyboard and the close button.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdl_display.h"
#include "still_picture.h"
#include "vpc.h"
#include "vpc_keyboard.h"
#include "x_session.h"

using namespace window_test;

namespace {

class OnXvfb {
  public:
    OnXvfb(int width, int height) : x(width, height) {
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        vpc::keyboard_reset();
    }
    ~OnXvfb() { vpc::keyboard_reset(); }
    Xvfb x;
};

// Takes the keys the display put in the BIOS buffer.
std::vector<uint16_t> take_keys() {
    std::vector<uint16_t> keys;
    while (vpc::keys_waiting() > 0) {
        IntRegs regs = {};
        regs.ax = 0x0000;
        vpc::bios_keyboard(regs);
        keys.push_back(regs.ax);
    }
    return keys;
}

// Looks at the window until the picture is on the screen; "" when it is.
std::string picture_shown(vpc::SdlDisplay& display, const Xvfb& x, const StillPicture& p) {
    std::string why = "no screenshot";
    eventually(3, [&] {
        display.poll_events();
        const auto shot = grab_screen(x.display());
        if (shot) why = compare_screen(*shot, p);
        return why.empty();
    });
    return why;
}

}  // namespace

TEST(SdlDisplay, ShowsThePictureFullScreenCrispAt4to3WithBlackBars) {
    const StillPicture picture = test_picture();
    for (auto [width, height] : {std::pair{1280, 1024}, std::pair{1920, 1080}, std::pair{1024, 768},
                                 std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        OnXvfb on(width, height);
        ASSERT_TRUE(on.x.running());
        vpc::SdlDisplay display;
        ASSERT_TRUE(display.open("karvelo - anim.fli"));
        const auto windows = top_windows(on.x.display());
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].title, "karvelo - anim.fli");
        EXPECT_EQ(windows[0].x, 0);
        EXPECT_EQ(windows[0].y, 0);
        EXPECT_EQ(windows[0].width, width);
        EXPECT_EQ(windows[0].height, height);

        display.show(picture.pixels.data(), picture.dac.data(), 0);
        EXPECT_EQ(picture_shown(display, on.x, picture), "");

        display.close();
        EXPECT_TRUE(top_windows(on.x.display()).empty());
    }
}

TEST(SdlDisplay, DrawsThePictureAgainWhenTheWindowIsUncovered) {
    const StillPicture picture = test_picture();
    OnXvfb on(1024, 768);
    vpc::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    ASSERT_EQ(picture_shown(display, on.x, picture), "");

    ASSERT_TRUE(cover_and_uncover(on.x.display()));
    EXPECT_EQ(picture_shown(display, on.x, picture), "");
}

TEST(SdlDisplay, KeysEnterTheBufferAsBiosCodesAndModifiersAloneDoNot) {
    OnXvfb on(640, 480);
    vpc::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    // A modifier pressed alone is followed by "a", so that its absence shows.
    const std::vector<std::pair<std::string, std::vector<uint16_t>>> cases = {
        {"a", {0x1E61}},         {"shift+a", {0x1E41}},   {"ctrl+c", {0x2E03}},
        {"alt+x", {0x2D00}},     {"Return", {0x1C0D}},    {"Escape", {0x011B}},
        {"space", {0x3920}},     {"BackSpace", {0x0E08}}, {"Tab", {0x0F09}},
        {"shift+Tab", {0x0F00}}, {"7", {0x0837}},         {"Up", {0x4800}},
        {"ctrl+Left", {0x7300}}, {"F1", {0x3B00}},        {"shift+F10", {0x5D00}},
        {"alt+F4", {0x6B00}},    {"Shift_L a", {0x1E61}}, {"Control_L a", {0x1E61}},
        {"Alt_L a", {0x1E61}},
    };
    for (const auto& [keys, codes] : cases) {
        SCOPED_TRACE(keys);
        std::vector<std::string> args = {"key"};
        for (size_t at = 0, next; at <= keys.size(); at = next + 1) {
            next = keys.find(' ', at);
            if (next == std::string::npos) next = keys.size();
            args.push_back(keys.substr(at, next - at));
        }
        ASSERT_TRUE(xdotool(on.x.display(), args));
        std::vector<uint16_t> got;
        const size_t wanted = codes.size();  // clang 14 cannot capture a structured binding
        eventually(2, [&] {
            display.poll_events();
            for (uint16_t k : take_keys()) got.push_back(k);
            return got.size() >= wanted;
        });
        // Anything late would show up here.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display.poll_events();
        for (uint16_t k : take_keys()) got.push_back(k);
        EXPECT_EQ(got, codes);
    }
}

TEST(SdlDisplay, ClosingTheWindowPutsEscInTheBuffer) {
    OnXvfb on(640, 480);
    vpc::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    const auto windows = top_windows(on.x.display());
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(request_close(on.x.display(), windows[0].id));
    std::vector<uint16_t> got;
    eventually(2, [&] {
        display.poll_events();
        for (uint16_t k : take_keys()) got.push_back(k);
        return !got.empty();
    });
    EXPECT_EQ(got, std::vector<uint16_t>{vpc::KEY_ESC});
}

TEST(SdlDisplay, ADriverThatShowsNothingCountsOnlyWhenAskedFor) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    {
        vpc::SdlDisplay display;
        EXPECT_FALSE(display.open("karvelo"));
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    vpc::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    const StillPicture picture = test_picture();
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    display.poll_events();
    display.close();
    unsetenv("SDL_VIDEODRIVER");
}
