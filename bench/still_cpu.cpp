// CPU use of karvelo while it shows a still picture (one frame, then an empty ring frame) in a
// full-screen window on a private Xvfb, and how long a key takes to end it.
//
//   bench_still_cpu [path/to/karvelo] [seconds]
//
// Target: under 3% of one core. The program only polls while it waits, so this is what its
// idling (the clock, the keyboard, the window's events) costs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fli_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// An Xvfb on a display number of its own choosing; "" when it does not start.
std::string start_xvfb(pid_t* pid) {
    int ready[2];
    if (pipe(ready) != 0) return "";
    *pid = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1920x1080x24",
                  "-nolisten", "tcp", "-noreset"});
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

fli_writer::Bytes still_file() {
    fli_writer::Animation anim;
    fli_writer::Bytes colours = {0x01, 0x00, 0x00, 0x00};
    for (int i = 0; i < 256; ++i) {
        colours.push_back(static_cast<uint8_t>(i & 63));
        colours.push_back(static_cast<uint8_t>((i >> 2) & 63));
        colours.push_back(static_cast<uint8_t>(63 - (i & 63)));
    }
    fli_writer::Bytes pixels(SCREEN_BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320);
    anim.add_frame().chunk(CHUNK_COLOR, colours).chunk(CHUNK_COPY, pixels);
    anim.add_ring();
    return anim.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string karvelo =
        argc > 1
            ? argv[1]
            : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "karvelo")
                  .string();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;

    std::string dir_pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    const std::string dir = mkdtemp(dir_pattern.data());
    const std::string file = dir + "/still.fli";
    const fli_writer::Bytes bytes = still_file();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    pid_t xvfb = -1;
    const std::string display = start_xvfb(&xvfb);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");

    const pid_t player = spawn({karvelo, file});
    // Let the window come up and the picture settle before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu_before = cpu_seconds(player);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpu_seconds(player) - cpu_before;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    int status = 0;
    const bool still_running = waitpid(player, &status, WNOHANG) == 0;
    double key_ms = -1;
    if (still_running) {
        const pid_t tool = spawn({"xdotool", "key", "space"});
        waitpid(tool, nullptr, 0);
        const auto sent = Clock::now();
        while (waitpid(player, &status, WNOHANG) == 0) {
            if (Clock::now() - sent > std::chrono::seconds(10)) {
                kill(player, SIGKILL);
                waitpid(player, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        key_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::filesystem::remove_all(dir);

    if (!still_running) {
        std::fprintf(stderr, "karvelo ended before the measurement was over\n");
        return 1;
    }
    std::printf("still picture, %.1f s: CPU %.2f%% of one core (target under 3%%)\n", wall,
                100.0 * cpu / wall);
    std::printf("key to exit: %.1f ms, exit status %d\n", key_ms,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
