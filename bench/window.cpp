// What karvelo costs in a real full-screen window on a private Xvfb (no graphics card: its
// OpenGL is Mesa's software rasteriser), beside ffplay showing the same file over the same
// area in the same run.
//
//   bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] [--env NAME=VALUE]...
//                [--animation FILE.fli] [--old OLD_KARVELO] KARVELO DEMO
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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

// An Xvfb on a display number of its own choosing; "" when it does not start.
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
    return number.empty() ? "" : ":" + number;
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void write_file(const std::string& path, const fli_writer::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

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
    if (positional.size() != 2) {
        std::fprintf(
            stderr,
            "usage: bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] "
            "[--env NAME=VALUE]... [--animation FILE.fli] [--old OLD_KARVELO] KARVELO "
            "DEMO.fli\n");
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
            std::fprintf(stderr, "Xvfb did not start\n");
            status = 1;
            break;
        }
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");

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
