// What karvelo costs in a real full-screen window on a private Xvfb (no graphics card: its
// OpenGL is Mesa's software rasteriser), beside ffplay showing the same file over the same
// area in the same run.
//
//   bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] [--env NAME=VALUE]...
//                KARVELO DEMO
//
// For each screen size (1920x1080 and 3840x2160 unless --size is given): the demo DEMO, a
// full-screen file at speed 0 (a new COPY picture every frame) and a still picture (one frame,
// then an empty ring frame). For each: CPU share of one core over N seconds (default 10) after
// a two-second start, threads, peak resident memory, and the X server's CPU beside it. The
// still picture is ended by a key and the time that takes is reported.
//
// Targets: at most 0.25x ffplay's CPU for each animated case, at most 3% of one core for the
// still picture, under 60 MB resident (the peak of the process and of any child it waited for,
// as wait4 gives it). A figure that misses its target ends in "MISS" and the program exits with
// status 3; --no-targets judges nothing. --env sets a variable for karvelo alone
// (SDL_RENDER_DRIVER=opengl measures the OpenGL road); the road taken is read from the
// libraries the process has mapped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
constexpr double STILL_TARGET = 3.0;  // % of one core
constexpr double RESIDENT_TARGET_MB = 60.0;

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
    int threads = 0;
    double resident = 0;  // MiB
    std::string road;
    double key_ms = -1;  // when ended by a key
};

Run measure(const std::vector<std::string>& args, const std::vector<std::string>& env, pid_t xvfb,
            double seconds, bool end_by_key) {
    Run r;
    const pid_t pid = spawn(args, env);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    const double before = cpu_seconds(pid);
    const double server_before = cpu_seconds(xvfb);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu_seconds(pid) - before;
    const double server_used = cpu_seconds(xvfb) - server_before;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = 100.0 * used / wall;
    r.server = 100.0 * server_used / wall;
    r.threads = threads(pid);
    r.road = road(pid);
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    if (end_by_key) {
        const pid_t tool = spawn({"xdotool", "key", "space"});
        waitpid(tool, nullptr, 0);
        const auto sent = Clock::now();
        int status = 0;
        rusage usage = {};
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (Clock::now() - sent > std::chrono::seconds(10)) {
                r.resident = stop(pid);
                return r;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        r.key_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        r.resident = usage.ru_maxrss / 1024.0;
    } else {
        r.resident = stop(pid);
    }
    r.ok = true;
    return r;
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

fli_writer::Bytes still_file() {
    fli_writer::Animation anim;
    fli_writer::Bytes pixels(SCREEN_BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320);
    anim.add_frame().chunk(CHUNK_COLOR, colours(0)).chunk(CHUNK_COPY, pixels);
    anim.add_ring();
    return anim.bytes();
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
                percent(r.server).c_str(), who == "karvelo" ? (", " + r.road).c_str() : "",
                judgement.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool with_ffplay = true;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> env;
    std::vector<std::string> positional;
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
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(
            stderr,
            "usage: bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] "
            "[--env NAME=VALUE]... KARVELO DEMO.fli\n");
        return 2;
    }
    if (sizes.empty()) sizes = {{1920, 1080}, {3840, 2160}};
    const std::string karvelo = positional[0];
    const std::string demo = positional[1];

    std::string dir_pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    const std::string dir = mkdtemp(dir_pattern.data());
    const std::string still = dir + "/still.fli";
    const std::string full = dir + "/full-speed0.fli";
    write_file(still, still_file());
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
        for (const Case& c :
             {Case{std::filesystem::path(demo).filename().string(), demo, false},
              Case{"full screen, speed 0", full, false}, Case{"still picture", still, true}}) {
            const std::string what = size + " " + c.name;
            const Run k = measure({karvelo, c.path}, env, xvfb, seconds, c.still);
            if (!k.ok) {
                std::printf("%s, karvelo: ended early or did not stop%s\n", what.c_str(),
                            target("to play and stop", false).c_str());
                continue;
            }
            if (c.still) {
                report(what, "karvelo", k, target("at most 3% of one core", k.cpu <= STILL_TARGET));
                std::printf("%s, key to exit: %.1f ms\n", what.c_str(), k.key_ms);
            } else {
                report(what, "karvelo", k);
            }
            if (!c.still && with_ffplay) {
                const Run f = measure({"ffplay", "-loglevel", "quiet", "-nostats", "-noborder",
                                       "-x", std::to_string(width), "-y", std::to_string(height),
                                       "-left", "0", "-top", "0", "-loop", "0", "-an", c.path},
                                      {}, xvfb, seconds, false);
                if (f.ok && f.cpu > 0) {
                    report(what, "ffplay", f);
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
