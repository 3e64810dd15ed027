// The real program on a private X server: what a person sees, and every way it stops.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "still_picture.h"
#include "x_session.h"

using namespace window_test;

namespace {

class StillFile {
  public:
    StillFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        path_ = dir_ + "/still.fli";
        write_file(path_, still_fli(picture, 5));
    }
    ~StillFile() { std::filesystem::remove_all(dir_); }
    const std::string& path() const { return path_; }
    const StillPicture picture = test_picture();

  private:
    std::string dir_;
    std::string path_;
};

// The program with nothing but this X server to show on.
std::vector<std::string> on_display(const Xvfb& x) {
    return {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
}

// The picture on the screen, or what differs from it after a few seconds.
std::string picture_shown(const Xvfb& x, const StillPicture& picture) {
    std::string why = "no screenshot";
    eventually(5, [&] {
        const auto shot = grab_screen(x.display());
        if (shot) why = compare_screen(*shot, picture);
        return why.empty();
    });
    return why;
}

// The program's window by its title. Asked once the picture is up: a renderer may make the
// window again when it starts.
std::optional<WindowInfo> program_window(const Xvfb& x, const std::string& title) {
    for (const WindowInfo& w : top_windows(x.display())) {
        if (w.title == title) return w;
    }
    return std::nullopt;
}

// What the process runs on: its thread count and any GL driver it has mapped.
std::string threads_and_gl(pid_t pid) {
    std::string found;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) found = "threads" + line.substr(8);
    }
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        for (const char* lib : {"libGLX", "_dri.so", "libLLVM"}) {
            if (line.find(lib) != std::string::npos) return found + ", " + lib + " mapped";
        }
    }
    return found;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(Program, ShowsTheFirstFrameFullScreenAndAKeyEndsItSilently) {
    Xvfb x(1280, 1024);
    ASSERT_TRUE(x.running());
    StillFile file;
    Child karvelo({KARVELO_BINARY, file.path()}, on_display(x));

    ASSERT_EQ(picture_shown(x, file.picture), "") << karvelo.out() << karvelo.err();
    const auto window = program_window(x, "karvelo - " + file.path());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, x.width());
    EXPECT_EQ(window->height, x.height());
    // No graphics card here: the software road, on the program's own thread alone.
    EXPECT_EQ(threads_and_gl(karvelo.pid()), "threads\t1");

    ASSERT_TRUE(xdotool(x.display(), {"key", "space"}));
    const auto sent = std::chrono::steady_clock::now();
    // A guard against a hang; how fast it really stops is measured in bench_window.
    ASSERT_TRUE(karvelo.wait(10));
    RecordProperty("key_to_exit_ms", static_cast<int>(seconds_since(sent) * 1000));
    EXPECT_EQ(karvelo.status(), 0);
    EXPECT_EQ(karvelo.out(), "");
    EXPECT_EQ(karvelo.err(), "");
    EXPECT_TRUE(top_windows(x.display()).empty());
}

// Closing the window is a key as any other (status 0); a stop signal stops playback the same
// way, the window gone, and then the program ends by that signal, as shells expect.
TEST(Program, ClosingTheWindowAndStopSignalsEndItSilently) {
    enum Way { CLOSE, SIGINT_SENT, SIGTERM_SENT };
    for (Way way : {CLOSE, SIGINT_SENT, SIGTERM_SENT}) {
        SCOPED_TRACE(way == CLOSE ? "window closed" : way == SIGINT_SENT ? "SIGINT" : "SIGTERM");
        Xvfb x(640, 480);
        ASSERT_TRUE(x.running());
        StillFile file;
        Child karvelo({KARVELO_BINARY, file.path()}, on_display(x));
        ASSERT_EQ(picture_shown(x, file.picture), "") << karvelo.out() << karvelo.err();
        const auto window = program_window(x, "karvelo - " + file.path());
        ASSERT_TRUE(window.has_value());

        switch (way) {
            case CLOSE:
                ASSERT_TRUE(request_close(x.display(), window->id));
                break;
            case SIGINT_SENT:
                kill(karvelo.pid(), SIGINT);
                break;
            case SIGTERM_SENT:
                kill(karvelo.pid(), SIGTERM);
                break;
        }
        ASSERT_TRUE(karvelo.wait(10));
        EXPECT_EQ(karvelo.status(), way == CLOSE ? 0 : way == SIGINT_SENT ? -SIGINT : -SIGTERM);
        EXPECT_EQ(karvelo.out(), "");
        EXPECT_EQ(karvelo.err(), "");
        EXPECT_TRUE(top_windows(x.display()).empty());
    }
}

// Files opened together from a file manager: one karvelo each, from the desktop entry. The
// second waits, showing nothing, while the first plays; the first's key lets it play.
TEST(Program, DesktopLaunchesPlayOneAfterAnother) {
    Xvfb x(640, 480);
    ASSERT_TRUE(x.running());
    StillFile file;
    const std::string runtime = std::filesystem::path(file.path()).parent_path() / "run";
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> env = on_display(x);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);

    Child first(desktop_command(file.path()), env);
    ASSERT_EQ(picture_shown(x, file.picture), "") << first.out() << first.err();
    MapWatch watch(x.display());
    ASSERT_TRUE(watch.ok());
    Child second(desktop_command(file.path()), env);
    // However long it is given, it shows nothing while the first plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(watch.mapped().empty());

    ASSERT_TRUE(xdotool(x.display(), {"key", "space"}));
    ASSERT_TRUE(first.wait(10));
    EXPECT_EQ(first.status(), 0);
    ASSERT_TRUE(eventually(10, [&] { return !watch.mapped().empty(); }));
    EXPECT_EQ(picture_shown(x, file.picture), "");
    EXPECT_TRUE(second.running());
    ASSERT_TRUE(xdotool(x.display(), {"key", "space"}));
    ASSERT_TRUE(second.wait(10));
    EXPECT_EQ(second.status(), 0);
    EXPECT_EQ(first.out() + second.out(), "");
    EXPECT_TRUE(top_windows(x.display()).empty());
}

TEST(Program, WithoutAnyDisplaySaysThereIsNoVga) {
    StillFile file;
    Child karvelo({KARVELO_BINARY, file.path()}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_TRUE(karvelo.wait(10));
    EXPECT_EQ(karvelo.status(), 1);
    EXPECT_EQ(karvelo.out(), "Pas de carte VGA.\n");
    EXPECT_EQ(karvelo.err(), "");
}
