// What karvelo costs in a real full-screen window on a private Xvfb (no graphics card: its
// OpenGL is Mesa's software rasteriser), beside ffplay showing the same file over the same
// area in the same run.
//
//   bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] [--env NAME=VALUE]...
//                [--animation FILE.fli] [--old OLD_KARVELO] KARVELO DEMO
//   bench_window --start-stop [--trials N] [--size WxH]... [--no-targets] KARVELO
//
// For each screen size (1920x1080 and 3840x2160 unless --size is given): the demo DEMO, a
// full-screen file at speed 0 (a new COPY picture every frame), the animation of --animation
// if given (a real one at speed 5, say), a still picture (a frame count of 0: frame 1 and
// nothing after it) and a one-frame file (frame 1, then an empty ring frame at speed 5). For
// each: CPU share of one core over N seconds (default 10) after a two-second start, wake-ups
// a second (the voluntary context switches of the process's main thread, from
// /proc/PID/status, and of all its threads), threads, peak resident memory, and the X
// server's CPU beside it; with --old, the same for an older karvelo in the same run. Then the
// one-frame file is started again a few times and stopped by a key: the time from the key
// reaching the window to the window's first change (playback has stopped and the program is
// closing it), and to the program's exit, both as an X client watching the window sees them.
//
// --start-stop: what a person waits for at each end, beside ffplay in the same run, with no
// window manager and under openbox, N trials each (default 9), at each size (1920x1080
// unless --size is given): from the launch to the first picture on the screen (a file of one
// plain colour, seen at the middle of the screen by an X client reading that pixel), and from
// the key reaching the window (Esc, sent with xdotool; ffplay stops on it too) to the screen
// showing what was under the window again, and to the process's exit. Medians and the worst.
// Then a missing file: how long the run takes and how many windows it maps.
// Targets: launch to picture within 120 ms, key to screen back within 30 ms (medians).
//
// Targets: at most 0.25x ffplay's CPU for each animated case, and at most the frames it shows
// a second plus 10 wake-ups a second; for the still picture and the one-frame file at most
// 0.3% of one core and 5 wake-ups a second; under 60 MB resident (the peak of the process and
// of any child it waited for, as wait4 gives it). A figure that misses its target ends in
// "MISS" and the program exits with status 3; --no-targets judges nothing. --env sets a
// variable for karvelo alone (SDL_RENDER_DRIVER=opengl measures the OpenGL road); the road
// taken is read from the libraries the process has mapped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fli_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double RATIO_TARGET = 0.25;
constexpr double STILL_TARGET = 0.3;  // % of one core
constexpr double STILL_WAKEUPS_TARGET = 5;  // a second
constexpr double EXTRA_WAKEUPS_TARGET = 10;  // a second, beyond the frames shown
constexpr double RESIDENT_TARGET_MB = 60.0;
constexpr int KEY_TRIALS = 12;

bool judged = true;  // --no-targets: figures for the record only
bool missed = false;

// " (target ...)", and MISS after it when the figure is off.
std::string target(const std::string& text, bool met) {
    if (!judged) return "";
    if (!met) missed = true;
    return " (target " + text + ")" + (met ? "" : "  MISS");
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// An Xvfb on a display number of its own choosing, made the display of the programs started
// after it (on X, whatever the session has); "" when it does not start.
std::string start_xvfb(int width, int height, pid_t* pid) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    *pid = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                  "-noreset"});
    close(ready[1]);
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return "";
    }
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    return display;
}

// Time on a CPU of all the process's threads, in seconds (the scheduler's own count, in
// nanoseconds, finer than the tick-based user and system times).
double cpu_seconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    return total;
}

// Voluntary context switches: each is a sleep the thread went into, and so a wake-up.
double voluntary_switches(const std::string& status_path) {
    std::ifstream in(status_path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atof(line.c_str() + 24);
    }
    return 0;
}

// The main thread's (what /proc/PID/status shows) and all threads' together.
std::pair<double, double> switches(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    double all = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        all += voluntary_switches((task.path() / "status").string());
    }
    return {voluntary_switches(proc + "/status"), all};
}

int threads(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// Which road the player took, from what it has loaded: OpenGL brings in a GL library.
std::string road(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("libGLX") != std::string::npos || line.find("_dri.so") != std::string::npos) {
            return "OpenGL road";
        }
    }
    return "software road";
}

// Ends the process (by SIGTERM, which karvelo takes as Ctrl+C) and returns its peak resident
// memory in MiB.
double stop(pid_t pid) {
    kill(pid, SIGTERM);
    const auto start = Clock::now();
    int status = 0;
    rusage usage = {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() - start > std::chrono::seconds(10)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return usage.ru_maxrss / 1024.0;
}

struct Run {
    bool ok = false;
    double cpu = 0;     // % of one core
    double server = 0;  // the X server's, % of one core
    double wakeups = 0;      // a second, the main thread's
    double all_wakeups = 0;  // a second, all threads' 
    int threads = 0;
    double resident = 0;  // MiB
    std::string road;
};

Run measure(const std::vector<std::string>& args, const std::vector<std::string>& env, pid_t xvfb,
            double seconds) {
    Run r;
    const pid_t pid = spawn(args, env);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    const double before = cpu_seconds(pid);
    const double server_before = cpu_seconds(xvfb);
    const auto switches_before = switches(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu_seconds(pid) - before;
    const double server_used = cpu_seconds(xvfb) - server_before;
    const auto switches_after = switches(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = 100.0 * used / wall;
    r.server = 100.0 * server_used / wall;
    r.wakeups = (switches_after.first - switches_before.first) / wall;
    r.all_wakeups = (switches_after.second - switches_before.second) / wall;
    r.threads = threads(pid);
    r.road = road(pid);
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    r.resident = stop(pid);
    r.ok = true;
    return r;
}

// The program's window on `display`, found by the process that made it, watched for a key
// and for what the program does to the window next.
class KeyWatch {
  public:
    KeyWatch(const std::string& display, pid_t pid) : x_(XOpenDisplay(display.c_str())) {
        if (x_ == nullptr) return;
        const Window root = DefaultRootWindow(x_);
        const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
        Window root_again, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x_, root, &root_again, &parent, &children, &count);
        for (unsigned i = 0; i < count && window_ == 0; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(x_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &value) == Success &&
                value != nullptr && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid) {
                window_ = children[i];
            }
            if (value != nullptr) XFree(value);
        }
        if (children != nullptr) XFree(children);
        if (window_ == 0) return;
        // Key presses may be selected by many clients at once; SDL's messages to the root
        // and the window's changes reach every client that asks for the root's substructure.
        XSelectInput(x_, window_, KeyPressMask | StructureNotifyMask);
        XSelectInput(x_, root, SubstructureNotifyMask);
        XSync(x_, False);
    }
    ~KeyWatch() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool ok() const { return window_ != 0; }

    // When the next key press reached the window and when the window was first touched after
    // it; false if either did not come within 5 s.
    bool key_then_change(Clock::time_point* key, Clock::time_point* change) {
        bool pressed = false;
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < limit) {
            if (XPending(x_) == 0) {
                pollfd p = {ConnectionNumber(x_), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            XEvent e;
            XNextEvent(x_, &e);
            const auto now = Clock::now();
            if (e.type == KeyPress && e.xkey.window == window_ && !pressed) {
                *key = now;
                pressed = true;
            } else if (pressed && touches_window(e)) {
                *change = now;
                return true;
            }
        }
        return false;
    }

  private:
    bool touches_window(const XEvent& e) const {
        switch (e.type) {
            case ClientMessage:
                return e.xclient.window == window_;
            case ConfigureNotify:
                return e.xconfigure.window == window_;
            case UnmapNotify:
                return e.xunmap.window == window_;
            case DestroyNotify:
                return e.xdestroywindow.window == window_;
            default:
                return false;
        }
    }

    Display* x_;
    Window window_ = 0;
};

struct KeyTrials {
    std::vector<double> stopped_ms, exit_ms;
};

// The still picture started `count` times and stopped by a key a little over a second in.
KeyTrials key_trials(const std::string& karvelo, const std::string& still,
                     const std::vector<std::string>& env, const std::string& display, int count) {
    KeyTrials t;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> extra_ms(0, 300);
    for (int i = 0; i < count; ++i) {
        const pid_t pid = spawn({karvelo, still}, env);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + extra_ms(random)));
        KeyWatch watch(display, pid);
        if (!watch.ok()) {
            stop(pid);
            continue;
        }
        const pid_t tool = spawn({"xdotool", "key", "space"});
        Clock::time_point key, change;
        const bool seen = watch.key_then_change(&key, &change);
        int status = 0;
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto exited = Clock::now();
        waitpid(tool, nullptr, 0);
        if (exited >= limit) stop(pid);
        if (!seen || exited >= limit) continue;
        t.stopped_ms.push_back(std::chrono::duration<double, std::milli>(change - key).count());
        t.exit_ms.push_back(std::chrono::duration<double, std::milli>(exited - key).count());
    }
    return t;
}

void write_file(const std::string& path, const fli_writer::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Launch to first picture and key to screen back, as an X client of its own sees them.
namespace start_stop {

constexpr double LAUNCH_TARGET_MS = 120;
constexpr double BACK_TARGET_MS = 30;

// DAC entry 1 at (63, 0, 63): magenta, which neither Xvfb's root nor a window manager shows.
bool is_picture(unsigned long pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    // ffplay's own colour conversion may round a little.
    return r >= 232 && g <= 24 && b >= 232;
}

class Screen {
  public:
    explicit Screen(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (x_ == nullptr) return;
        root_ = DefaultRootWindow(x_);
        XWindowAttributes a;
        XGetWindowAttributes(x_, root_, &a);
        cx_ = a.width / 2;
        cy_ = a.height / 2;
    }
    ~Screen() {
        if (x_ != nullptr) XCloseDisplay(x_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool ok() const { return x_ != nullptr; }

    // The pixel at the middle of the screen.
    unsigned long middle() {
        XImage* image = XGetImage(x_, root_, cx_, cy_, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p;
    }

    // The window the process made, at any depth under the root (a window manager puts it in
    // a frame of its own).
    Window window_of(pid_t pid) { return find(root_, pid, 0); }

    void watch_keys(Window w) {
        XSelectInput(x_, w, KeyPressMask);
        XSync(x_, False);
    }

    // True once a key press has reached the window; its time in *when.
    bool key_seen(Clock::time_point* when) {
        while (XPending(x_) > 0) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type == KeyPress) {
                *when = Clock::now();
                return true;
            }
        }
        return false;
    }

  private:
    Window find(Window w, pid_t pid, int depth) {
        const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        bool found = XGetWindowProperty(x_, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &items, &after, &value) == Success &&
                     value != nullptr && items == 1 &&
                     static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid;
        if (value != nullptr) XFree(value);
        if (found) {
            XWindowAttributes a;
            if (XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable) return w;
        }
        if (depth >= 3) return 0;
        Window root_again, parent, *children = nullptr;
        unsigned count = 0;
        Window hit = 0;
        if (XQueryTree(x_, w, &root_again, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && hit == 0; ++i)
                hit = find(children[i], pid, depth + 1);
        }
        if (children != nullptr) XFree(children);
        return hit;
    }

    Display* x_;
    Window root_ = 0;
    int cx_ = 0;
    int cy_ = 0;
};

struct Trials {
    std::vector<double> launch_ms, back_ms, exit_ms;
    int failed = 0;
};

double since_ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void one_trial(const std::vector<std::string>& args, const std::string& display, Trials& t) {
    Screen screen(display);
    if (!screen.ok()) {
        ++t.failed;
        return;
    }
    const auto launched = Clock::now();
    const pid_t pid = spawn(args);
    // The middle pixel, read about every half millisecond: a round trip to the server each.
    const auto poll_until = [&](bool want_picture, Clock::time_point* when) {
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < limit) {
            if (is_picture(screen.middle()) == want_picture) {
                *when = Clock::now();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    };
    Clock::time_point shown, key, back;
    bool ok = poll_until(true, &shown);
    Window w = 0;
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        w = screen.window_of(pid);
        ok = w != 0;
    }
    if (ok) {
        screen.watch_keys(w);
        const pid_t tool = spawn({"xdotool", "key", "Escape"});
        const auto limit = Clock::now() + std::chrono::seconds(5);
        bool pressed = false;
        while (!pressed && Clock::now() < limit) {
            pressed = screen.key_seen(&key);
            if (!pressed) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ok = pressed && poll_until(false, &back);
        waitpid(tool, nullptr, 0);
    }
    int status = 0;
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto exited = Clock::now();
    if (exited >= limit) {
        stop(pid);
        ok = false;
    }
    if (!ok) {
        ++t.failed;
        return;
    }
    t.launch_ms.push_back(since_ms(launched, shown));
    t.back_ms.push_back(since_ms(key, back));
    t.exit_ms.push_back(since_ms(key, exited));
}

fli_writer::Bytes solid_file() {
    fli_writer::Animation anim;
    fli_writer::Bytes colour = {0x01, 0x00, 0x01, 0x01, 63, 0, 63};  // skip 1, one entry
    fli_writer::Bytes pixels(SCREEN_BYTES, 1);
    anim.add_frame().chunk(CHUNK_COLOR, colour).chunk(CHUNK_COPY, pixels);
    anim.add_ring();
    return anim.bytes();
}

// openbox on the display, ready once it has said so on the root window; -1 if it never does.
pid_t start_openbox(const std::string& display) {
    const pid_t pid = spawn({"openbox"}, {"DISPLAY=" + display});
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        stop(pid);
        return -1;
    }
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        const bool up = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                           &type, &format, &items, &after, &value) == Success &&
                        items == 1;
        if (value != nullptr) XFree(value);
        if (up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    if (Clock::now() >= limit) {
        stop(pid);
        return -1;
    }
    // Its first start-up work (menus, themes) done before the first trial.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return pid;
}

void report(const std::string& what, const Trials& t, bool karvelo) {
    const size_t n = t.launch_ms.size();
    if (n == 0) {
        std::printf("%s: no trial ended well (%d failed)%s\n", what.c_str(), t.failed,
                    karvelo ? target("every one", false).c_str() : "");
        return;
    }
    const double launch = median(t.launch_ms);
    const double back = median(t.back_ms);
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    std::printf("%s, launch to first picture: median %.1f ms, worst %.1f ms, %zu trials%s\n",
                what.c_str(), launch, worst(t.launch_ms), n,
                karvelo ? target("within 120 ms", launch <= LAUNCH_TARGET_MS).c_str() : "");
    std::printf("%s, key to screen back: median %.1f ms, worst %.1f ms, %zu trials%s\n",
                what.c_str(), back, worst(t.back_ms), n,
                karvelo ? target("within 30 ms", back <= BACK_TARGET_MS).c_str() : "");
    std::printf("%s, key to exit: median %.1f ms, worst %.1f ms, %zu trials\n", what.c_str(),
                median(t.exit_ms), worst(t.exit_ms), n);
    if (t.failed > 0) {
        std::printf("%s: %d trials did not end well%s\n", what.c_str(), t.failed,
                    karvelo ? target("none", false).c_str() : "");
    }
}

// A file that cannot be played: how long the program runs, and how many windows it maps
// (an X client watching the root for windows made and mapped), which should be none.
void failing_file(const std::string& karvelo, const std::string& path, const std::string& display,
                  int trials, const std::string& where) {
    std::vector<double> run_ms;
    int maps = 0;
    for (int i = 0; i < trials; ++i) {
        Display* x = XOpenDisplay(display.c_str());
        if (x == nullptr) return;
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        XSync(x, False);
        const auto started = Clock::now();
        const pid_t pid = spawn({karvelo, path});
        waitpid(pid, nullptr, 0);
        run_ms.push_back(since_ms(started, Clock::now()));
        XSync(x, False);
        // Only windows made during the run count: a window manager may map one of its own
        // that was there before (a popup, a frame it keeps) at any time.
        std::set<Window> made;
        while (XPending(x) > 0) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == CreateNotify) made.insert(e.xcreatewindow.window);
            if (e.type == MapNotify && made.count(e.xmap.window) != 0) ++maps;
        }
        XCloseDisplay(x);
    }
    std::printf(
        "%s, karvelo with a missing file: run median %.1f ms, worst %.1f ms, %d windows "
        "mapped in %d runs%s\n",
        where.c_str(), median(run_ms), *std::max_element(run_ms.begin(), run_ms.end()), maps,
        trials, target("none mapped", maps == 0).c_str());
}

int run(const std::string& karvelo, const std::vector<std::pair<int, int>>& sizes, int trials) {
    std::string dir_pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    const std::string dir = mkdtemp(dir_pattern.data());
    const std::string solid = dir + "/solid.fli";
    write_file(solid, solid_file());
    int status = 0;
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const bool wm : {false, true}) {
            pid_t xvfb = -1;
            const std::string display = start_xvfb(width, height, &xvfb);
            if (display.empty()) {
                status = 1;
                break;
            }
            const pid_t openbox = wm ? start_openbox(display) : -1;
            if (wm && openbox < 0) {
                std::printf("%s, openbox: did not start (scripts/install-deps bench)%s\n",
                            size.c_str(),
                            target("a window manager to measure under", false).c_str());
                kill(xvfb, SIGTERM);
                waitpid(xvfb, nullptr, 0);
                continue;
            }
            const std::vector<std::string> ffplay = {"ffplay",
                                                     "-loglevel",
                                                     "quiet",
                                                     "-nostats",
                                                     "-noborder",
                                                     "-x",
                                                     std::to_string(width),
                                                     "-y",
                                                     std::to_string(height),
                                                     "-left",
                                                     "0",
                                                     "-top",
                                                     "0",
                                                     "-loop",
                                                     "0",
                                                     "-an",
                                                     solid};
            Trials k, f;
            // Taken in turns, so that a change in the machine's load falls on both alike.
            for (int i = 0; i < trials; ++i) {
                one_trial({karvelo, solid}, display, k);
                one_trial(ffplay, display, f);
            }
            const std::string where = size + (wm ? ", openbox" : ", no window manager");
            report(where + ", karvelo", k, true);
            report(where + ", ffplay", f, false);
            failing_file(karvelo, dir + "/missing.fli", display, trials, where);
            std::fflush(stdout);
            if (openbox > 0) stop(openbox);
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}

}  // namespace start_stop

fli_writer::Bytes colours(int turn) {
    fli_writer::Bytes c = {0x01, 0x00, 0x00, 0x00};  // one packet, all 256 entries
    for (int i = 0; i < 256; ++i) {
        c.push_back(static_cast<uint8_t>((i + turn) & 63));
        c.push_back(static_cast<uint8_t>((i >> 2) & 63));
        c.push_back(static_cast<uint8_t>(63 - (i & 63)));
    }
    return c;
}

// Frame 1, then an empty ring frame (a one-frame file), or nothing after frame 1 (a frame
// count of 0: a still picture).
fli_writer::Bytes still_file(bool ring) {
    fli_writer::Animation anim;
    fli_writer::Bytes pixels(SCREEN_BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320);
    anim.add_frame().chunk(CHUNK_COLOR, colours(0)).chunk(CHUNK_COPY, pixels);
    if (ring) {
        anim.add_ring();
    } else {
        anim.header.frames = 0;
    }
    return anim.bytes();
}

// Frames a second that a file shows: one a retrace at speed 0, else its header's speed.
double frames_a_second(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t header[18] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const int speed = static_cast<int16_t>(header[16] | header[17] << 8);
    constexpr double REFRESH_HZ = 25175000.0 / (800 * 449);
    if (speed <= 0) return REFRESH_HZ;
    return std::min(REFRESH_HZ, 1193182.0 / (speed * 65.0 * 256.0));
}

// Speed 0: frames back to back, each a whole new picture.
fli_writer::Bytes full_screen_file() {
    fli_writer::Animation anim;
    anim.header.speed = 0;
    std::mt19937 random(7);
    const int frames = 32;
    for (int f = 0; f <= frames; ++f) {
        fli_writer::Frame& frame = f == frames ? anim.add_ring() : anim.add_frame();
        if (f == 0) frame.chunk(CHUNK_COLOR, colours(0));
        fli_writer::Bytes pixels(SCREEN_BYTES);
        std::mt19937 same(static_cast<unsigned>(f % frames));
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(same());
        frame.chunk(CHUNK_COPY, pixels);
    }
    anim.header.frames = frames;
    return anim.bytes();
}

std::string percent(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", v);
    return text;
}

void report(const std::string& what, const std::string& who, const Run& r,
            const std::string& judgement = "") {
    std::printf("%s, %s CPU: %s of one core, %d thread%s, X server %s%s%s\n", what.c_str(),
                who.c_str(), percent(r.cpu).c_str(), r.threads, r.threads == 1 ? "" : "s",
                percent(r.server).c_str(), who == "ffplay" ? "" : (", " + r.road).c_str(),
                judgement.c_str());
}

void report_wakeups(const std::string& what, const std::string& who, const Run& r,
                    const std::string& judgement = "") {
    std::printf("%s, %s wake-ups: %.1f a second (all threads %.1f)%s\n", what.c_str(),
                who.c_str(), r.wakeups, r.all_wakeups, judgement.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool with_ffplay = true;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> env;
    std::vector<std::string> positional;
    bool start_stop_only = false;
    int trials = 9;
    std::string animation, old;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2) sizes.emplace_back(w, h);
        } else if (a == "--no-targets") {
            judged = false;
        } else if (a == "--no-ffplay") {
            with_ffplay = false;
        } else if (a == "--start-stop") {
            start_stop_only = true;
        } else if (a == "--trials" && i + 1 < argc) {
            trials = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--env" && i + 1 < argc) {
            env.push_back(argv[++i]);
        } else if (a == "--animation" && i + 1 < argc) {
            animation = argv[++i];
        } else if (a == "--old" && i + 1 < argc) {
            old = argv[++i];
        } else {
            positional.push_back(a);
        }
    }
    if (start_stop_only && positional.size() == 1) {
        if (sizes.empty()) sizes = {{1920, 1080}};
        const int status = start_stop::run(positional[0], sizes, trials);
        if (status != 0) return status;
        return missed ? 3 : 0;
    }
    if (positional.size() != 2) {
        std::fprintf(
            stderr,
            "usage: bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] "
            "[--env NAME=VALUE]... [--animation FILE.fli] [--old OLD_KARVELO] KARVELO "
            "DEMO.fli\n"
            "       bench_window --start-stop [--trials N] [--size WxH]... [--no-targets] "
            "KARVELO\n");
        return 2;
    }
    if (sizes.empty()) sizes = {{1920, 1080}, {3840, 2160}};
    const std::string karvelo = positional[0];
    const std::string demo = positional[1];

    std::string dir_pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    const std::string dir = mkdtemp(dir_pattern.data());
    const std::string still = dir + "/still.fli";
    const std::string one_frame = dir + "/one-frame.fli";
    const std::string full = dir + "/full-speed0.fli";
    write_file(still, still_file(false));
    write_file(one_frame, still_file(true));
    write_file(full, full_screen_file());

    int status = 0;
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        pid_t xvfb = -1;
        const std::string display = start_xvfb(width, height, &xvfb);
        if (display.empty()) {
            status = 1;
            break;
        }

        struct Case {
            std::string name, path;
            bool still;
        };
        std::vector<Case> cases = {Case{std::filesystem::path(demo).filename().string(), demo, false},
                                   Case{"full screen, speed 0", full, false}};
        if (!animation.empty()) {
            cases.push_back(Case{std::filesystem::path(animation).filename().string(), animation,
                                 false});
        }
        cases.push_back(Case{"still picture (frame count 0)", still, true});
        cases.push_back(Case{"one-frame file", one_frame, true});
        for (const Case& c : cases) {
            const std::string what = size + " " + c.name;
            const Run k = measure({karvelo, c.path}, env, xvfb, seconds);
            if (!k.ok) {
                std::printf("%s, karvelo: ended early or did not stop%s\n", what.c_str(),
                            target("to play and stop", false).c_str());
                continue;
            }
            if (!old.empty()) {
                const Run o = measure({old, c.path}, env, xvfb, seconds);
                if (o.ok) {
                    report(what, "karvelo before", o);
                    report_wakeups(what, "karvelo before", o);
                }
            }
            if (c.still) {
                report(what, "karvelo", k, target("at most 0.3% of one core", k.cpu <= STILL_TARGET));
                report_wakeups(what, "karvelo", k,
                               target("at most 5 a second", k.wakeups <= STILL_WAKEUPS_TARGET));
            } else {
                const double shown = frames_a_second(c.path);
                char text[64];
                std::snprintf(text, sizeof text, "at most %.1f + %.0f a second", shown,
                              EXTRA_WAKEUPS_TARGET);
                report(what, "karvelo", k);
                report_wakeups(what, "karvelo", k,
                               target(text, k.wakeups <= shown + EXTRA_WAKEUPS_TARGET));
            }
            if (c.path == one_frame) {
                const KeyTrials t = key_trials(karvelo, c.path, env, display, KEY_TRIALS);
                if (t.stopped_ms.size() == KEY_TRIALS) {
                    std::printf(
                        "%s, key to playback stopped: %d trials, median %.2f ms, worst %.2f ms; "
                        "key to exit: median %.1f ms\n",
                        what.c_str(), KEY_TRIALS, median(t.stopped_ms),
                        *std::max_element(t.stopped_ms.begin(), t.stopped_ms.end()),
                        median(t.exit_ms));
                } else {
                    std::printf("%s, key: %zu of %d trials stopped%s\n", what.c_str(),
                                t.stopped_ms.size(), KEY_TRIALS,
                                target("every one", false).c_str());
                }
            }
            if (!c.still && with_ffplay) {
                const Run f = measure({"ffplay", "-loglevel", "quiet", "-nostats", "-noborder",
                                       "-x", std::to_string(width), "-y", std::to_string(height),
                                       "-left", "0", "-top", "0", "-loop", "0", "-an", c.path},
                                      {}, xvfb, seconds);
                if (f.ok && f.cpu > 0) {
                    report(what, "ffplay", f);
                    report_wakeups(what, "ffplay", f);
                    const double ratio = k.cpu / f.cpu;
                    std::printf("%s, karvelo / ffplay CPU: %.3fx%s\n", what.c_str(), ratio,
                                target("at most 0.25x", ratio <= RATIO_TARGET).c_str());
                    std::printf("%s, ffplay peak resident: %.1f MiB\n", what.c_str(), f.resident);
                } else {
                    std::printf("%s, ffplay: did not run%s\n", what.c_str(),
                                target("a peer to measure against", false).c_str());
                }
            }
            std::printf(
                "%s, karvelo peak resident: %.1f MiB%s\n", what.c_str(), k.resident,
                target("under 60 MB", k.resident * 1048576.0 < RESIDENT_TARGET_MB * 1e6).c_str());
            std::fflush(stdout);
        }
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    if (status != 0) return status;
    return missed ? 3 : 0;
}
