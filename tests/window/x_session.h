// What the window tests stand on: a private X server, pictures of its screen, the windows on
// it, and the program run as a child with its output captured.
#ifndef KARVELO_TESTS_X_SESSION_H
#define KARVELO_TESTS_X_SESSION_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's connection, without Xlib's macros in every test.
struct _XDisplay;

namespace window_test {

// An Xvfb of its own on a display number it picked itself; gone with this object.
class Xvfb {
  public:
    // `depth`: bits a pixel of the screen.
    Xvfb(int width, int height, int depth = 24);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    int width_;
    int height_;
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The whole screen as it is now.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
std::optional<Screenshot> grab_screen(const std::string& display);

struct WindowInfo {
    unsigned long id;
    std::string title;
    int x, y, width, height;
};
// The mapped top-level windows.
std::vector<WindowInfo> top_windows(const std::string& display);
// What a window manager sends when the user closes a window.
bool request_close(const std::string& display, unsigned long window);
// A window over everything, then gone: what lies under it must be drawn again.
bool cover_and_uncover(const std::string& display);

// Every top-level window mapped on the display from this object's making on, as an X client
// watching the root sees them; override-redirect ones (menus, tooltips) included.
class MapWatch {
  public:
    explicit MapWatch(const std::string& display);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return x_ != nullptr; }
    // The windows mapped so far (after a round trip to the server), in order.
    std::vector<unsigned long> mapped();

  private:
    _XDisplay* x_ = nullptr;
    std::vector<unsigned long> mapped_;
};

// Runs `xdotool args...` on the display; true when it succeeded.
bool xdotool(const std::string& display, const std::vector<std::string>& args);

// The program as a child, its standard output and error captured.
class Child {
  public:
    // `env` entries "NAME=value" are set, "NAME" alone removed, over this process's own.
    // `address_space`: bytes the child may map in all (RLIMIT_AS), 0 for no limit.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          size_t address_space = 0);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits at most `seconds`; false if it still runs then.
    bool wait(double seconds);
    // Valid after wait(): exit status, or -signal when killed.
    int status() const { return status_; }
    std::string out();
    std::string err();

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
    void drain();
};

// The desktop entry's command for this file: its Exec line, with this build's karvelo for
// karvelo and the file for %f.
std::vector<std::string> desktop_command(const std::string& file);

// Polls `condition` every few milliseconds for at most `seconds`.
template <typename Condition>
bool eventually(double seconds, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace window_test

#endif
