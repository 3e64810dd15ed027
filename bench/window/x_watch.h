// X clients of the benchmark's own, watching the program's window as the server sees it: a
// key reaching it and what the program does to it next, the pixel at the middle of the
// screen, and the windows mapped while a program runs.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

#include "figures.h"

namespace window_bench {

// The top-level window on `display` made by process PID, watched for a key and for what the
// program does to the window next.
class KeyWatch {
  public:
    KeyWatch(const std::string& display, pid_t pid);
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool ok() const { return window_ != 0; }

    // When the next key press reached the window and when the window was first touched after
    // it; false if either did not come within 5 s.
    bool key_then_change(Clock::time_point* key, Clock::time_point* change);

  private:
    bool touches_window(const XEvent& e) const;

    Display* x_;
    Window window_ = 0;
};

// The screen of `display` as a client reading it sees it.
class Screen {
  public:
    explicit Screen(const std::string& display);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool ok() const { return x_ != nullptr; }

    // The pixel at the middle of the screen.
    unsigned long middle();

    // The viewable window the process made, at any depth under the root (a window manager
    // puts it in a frame of its own); 0 if there is none.
    Window window_of(pid_t pid);

    void watch_keys(Window w);

    // True once a key press has reached the watched window; its time in *when.
    bool key_seen(Clock::time_point* when);

  private:
    Window find(Window w, pid_t pid, int depth);

    Display* x_;
    Window root_ = 0;
    int cx_ = 0;
    int cy_ = 0;
};

// Windows made and mapped on `display` from its making to mapped_since(): only those made in
// that time count, since a window manager may map one of its own that was there before (a
// popup, a frame it keeps) at any time.
class MapWatch {
  public:
    explicit MapWatch(const std::string& display);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;
    bool ok() const { return x_ != nullptr; }

    int mapped_since();

  private:
    Display* x_;
};

}  // namespace window_bench
