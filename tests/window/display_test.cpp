// The SDL display on its own, in this process, on a private X server: the picture on each road
// Xvfb can give (the software road, and the OpenGL road through Mesa), the bars after a size
// change and an expose, the road taken by default, the keyboard and the close button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "linux_sdl_display.h"
#include "still_picture.h"
#include "vpc.h"
#include "vpc_keyboard.h"
#include "x_session.h"

using namespace window_test;

namespace {

// A road as a person would force it, through SDL's own hint.
struct RoadCase {
    const char* name;
    const char* render_driver;
    linux_host::Road road;
};
const RoadCase ROADS[] = {{"software road", "software", linux_host::Road::SOFTWARE},
                          {"OpenGL road", "opengl", linux_host::Road::GPU}};

class OnXvfb {
  public:
    OnXvfb(int width, int height, const char* render_driver = nullptr, int depth = 24)
        : x(width, height, depth) {
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        if (render_driver != nullptr) {
            setenv("SDL_RENDER_DRIVER", render_driver, 1);
        } else {
            unsetenv("SDL_RENDER_DRIVER");
        }
        vpc::keyboard_reset();
    }
    ~OnXvfb() {
        unsetenv("SDL_RENDER_DRIVER");
        vpc::keyboard_reset();
    }
    Xvfb x;
};

// What this process has mapped and runs: a GL driver's libraries and threads show here.
std::string gl_left_behind() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        for (const char* lib : {"libGLX", "_dri.so", "libLLVM"}) {
            if (line.find(lib) != std::string::npos) return line;
        }
    }
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe", 0) == 0) return "thread " + name;
    }
    return "";
}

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
std::string picture_shown(linux_host::SdlDisplay& display, const Xvfb& x, const StillPicture& p,
                          std::optional<Place> window = std::nullopt, int tolerance = 0) {
    std::string why = "no screenshot";
    eventually(3, [&] {
        display.poll_events();
        const auto shot = grab_screen(x.display());
        if (shot) why = compare_screen(*shot, p, window, tolerance);
        return why.empty();
    });
    return why;
}

}  // namespace

TEST(SdlDisplay, ShowsThePictureFullScreenCrispAt4to3WithBlackBarsOnEachRoad) {
    const StillPicture picture = test_picture();
    for (const RoadCase& road : ROADS) {
        for (auto [width, height] : {std::pair{1280, 1024}, std::pair{1920, 1080},
                                     std::pair{1024, 768}, std::pair{800, 600}}) {
            SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(width) + "x" +
                         std::to_string(height));
            OnXvfb on(width, height, road.render_driver);
            ASSERT_TRUE(on.x.running());
            linux_host::SdlDisplay display;
            ASSERT_TRUE(display.open("karvelo - anim.fli"));
            EXPECT_EQ(display.road(), road.road);
            // Nothing on the screen until there is a picture.
            display.poll_events();
            EXPECT_TRUE(top_windows(on.x.display()).empty());

            display.show(picture.pixels.data(), picture.dac.data(), 0);
            EXPECT_EQ(picture_shown(display, on.x, picture), "");
            const auto windows = top_windows(on.x.display());
            ASSERT_EQ(windows.size(), 1u);
            EXPECT_EQ(windows[0].title, "karvelo - anim.fli");
            EXPECT_EQ(windows[0].x, 0);
            EXPECT_EQ(windows[0].y, 0);
            EXPECT_EQ(windows[0].width, width);
            EXPECT_EQ(windows[0].height, height);

            display.close();
            EXPECT_TRUE(top_windows(on.x.display()).empty());
        }
    }
}

TEST(SdlDisplay, TheBarsAreBlackAfterASizeChangeAndAfterTheWindowIsUncovered) {
    const StillPicture picture = test_picture();
    for (const RoadCase& road : ROADS) {
        SCOPED_TRACE(road.name);
        // Bars at the sides, then above and below in a narrower window, then at the sides again.
        OnXvfb on(1280, 800, road.render_driver);
        linux_host::SdlDisplay display;
        ASSERT_TRUE(display.open("karvelo"));
        display.show(picture.pixels.data(), picture.dac.data(), 0);
        ASSERT_EQ(picture_shown(display, on.x, picture), "");
        const auto windows = top_windows(on.x.display());
        ASSERT_EQ(windows.size(), 1u);
        const std::string id = std::to_string(windows[0].id);

        ASSERT_TRUE(xdotool(on.x.display(), {"windowsize", id, "700", "640"}));
        EXPECT_EQ(picture_shown(display, on.x, picture, Place{0, 0, 700, 640}), "");
        ASSERT_TRUE(xdotool(on.x.display(), {"windowsize", id, "1280", "800"}));
        EXPECT_EQ(picture_shown(display, on.x, picture), "");

        ASSERT_TRUE(cover_and_uncover(on.x.display()));
        EXPECT_EQ(picture_shown(display, on.x, picture), "");
        // A new picture after all that still lands whole.
        StillPicture next = picture;
        for (uint8_t& p : next.pixels) p = static_cast<uint8_t>(p + 1);
        display.show(next.pixels.data(), next.dac.data(), 0);
        EXPECT_EQ(picture_shown(display, on.x, next), "");
    }
}

TEST(SdlDisplay, WithoutAGraphicsCardTheSoftwareRoadIsTakenAndNoGlStaysBehind) {
    OnXvfb on(1024, 768);
    ASSERT_EQ(gl_left_behind(), "");
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    EXPECT_EQ(display.road(), linux_host::Road::SOFTWARE);
    const StillPicture picture = test_picture();
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    EXPECT_EQ(picture_shown(display, on.x, picture), "");
    EXPECT_EQ(gl_left_behind(), "");
}

// A 16-bit screen: the software road scales into a 32-bit surface of its own, and SDL brings
// that to the window's few colours.
TEST(SdlDisplay, OnA16BitScreenTheSoftwareRoadStillShowsThePicture) {
    const StillPicture picture = test_picture();
    OnXvfb on(1024, 600, "software", 16);
    ASSERT_TRUE(on.x.running());
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    EXPECT_EQ(display.road(), linux_host::Road::SOFTWARE);
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    // Five or six bits a component: each off by less than one of its steps.
    EXPECT_EQ(picture_shown(display, on.x, picture, std::nullopt, 8), "");
}

// The probe that runs where a graphics card may be: on Xvfb it finds Mesa drawing in software.
TEST(SdlDisplay, TheRendererProbeSeesMesaInSoftwareAndLeavesNothingBehind) {
    OnXvfb on(640, 480);
    const linux_host::RendererReport report = linux_host::probe_renderer();
    EXPECT_TRUE(report.found);
    EXPECT_EQ(report.name, "opengl");
    EXPECT_NE(report.gl_renderer, "");
    EXPECT_EQ(linux_host::road_for(report), linux_host::Road::SOFTWARE) << report.gl_renderer;
    EXPECT_EQ(gl_left_behind(), "");
}

TEST(SdlDisplay, KeysEnterTheBufferAsBiosCodesAndModifiersAloneDoNot) {
    OnXvfb on(640, 480);
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    const StillPicture picture = test_picture();
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    ASSERT_EQ(picture_shown(display, on.x, picture), "");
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
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    const StillPicture picture = test_picture();
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    ASSERT_EQ(picture_shown(display, on.x, picture), "");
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
        linux_host::SdlDisplay display;
        EXPECT_FALSE(display.open("karvelo"));
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    linux_host::SdlDisplay display;
    ASSERT_TRUE(display.open("karvelo"));
    const StillPicture picture = test_picture();
    display.show(picture.pixels.data(), picture.dac.data(), 0);
    display.poll_events();
    display.close();
    unsetenv("SDL_VIDEODRIVER");
}
