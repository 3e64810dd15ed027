/*
 * Forks, waits for and ends the child processes of a window benchmark, and sets up the display
 * they draw on. Both start_xvfb and start_openbox go through spawn, and the X server has to come
 * first, because it puts DISPLAY into our own environment for later children to inherit. A child
 * that stop or wait_exit has reaped is gone, so its pid must not be used again. ScratchFolder
 * stands apart and ties the life of the files to a scope.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace window_bench {

// Returns in the parent before exec has succeeded or failed: a program that cannot be started
// shows up later as a child that exits with 127. The arguments are taken by value because execvp
// wants writable pointers, which point into these copies.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // putenv keeps the pointer it is given, so each entry gets storage of its own.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

double stop(pid_t pid) {
    kill(pid, SIGTERM);
    const auto start = Clock::now();
    int status = 0;
    rusage usage = {};
    // wait4 both reaps the child and fills in its usage, which could not be had after a plain
    // waitpid elsewhere.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() - start > std::chrono::seconds(10)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Linux counts ru_maxrss in KiB: 61440 becomes 60.0 MiB.
    return usage.ru_maxrss / 1024.0;
}

bool wait_exit(pid_t pid, Clock::time_point* exited) {
    int status = 0;
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < limit) {
        // The exit time is late by about one such sleep, small beside figures printed in
        // milliseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    *exited = Clock::now();
    if (*exited < limit) return true;
    stop(pid);
    return false;
}

Xvfb start_xvfb(int width, int height) {
    Xvfb xvfb;
    int ready[2];
    if (pipe(ready) != 0) return xvfb;
    xvfb.pid = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                      "tcp", "-noreset"});
    // Our copy of the write end must go, or the read below would not see end of file if Xvfb died
    // without writing its number.
    close(ready[1]);
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return xvfb;
    }
    xvfb.display = ":" + number;
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    return xvfb;
}

void stop_xvfb(const Xvfb& xvfb) {
    if (xvfb.pid <= 0) return;
    kill(xvfb.pid, SIGTERM);
    waitpid(xvfb.pid, nullptr, 0);
}

pid_t start_openbox(const std::string& display) {
    const pid_t pid = spawn({"openbox"}, {"DISPLAY=" + display});
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        stop(pid);
        return -1;
    }
    // False creates the atom if openbox has not done so yet.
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

std::vector<std::string> ffplay_args(int width, int height, const std::string& path) {
    return {"ffplay",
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
            path};
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvelo-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder() {
    std::filesystem::remove_all(dir_);
}

std::string ScratchFolder::write(const std::string& name, const fli_writer::Bytes& bytes) const {
    const std::string file = path(name);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace window_bench
