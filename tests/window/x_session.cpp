/*
 * Starts a private X server and child programs for the window tests, then looks at that server and
 * acts on it as a separate X client. Most helpers take a display name, open a short-lived
 * Connection and drop it on return; MapWatch keeps its own open so that events can gather between
 * calls. Both process classes fork in the constructor and clean up in the destructor, so a test
 * declares the server before whatever uses its display. The X error handler set on the way is
 * shared by the whole process.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace window_test {
namespace {

// Xlib reports errors by calling a handler that ends the process; a test wants to go on.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// Copying is deleted because two owners would close the same display twice. The display is null
// when the server can't be reached, so callers test it before any other Xlib call.
struct Connection {
    explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(ignore_x_error);
    }
    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* display;
};

// Scales the bits under a mask to 0..255, so screens of different depths compare alike. With mask
// 0xF800 the shift is 11 and top is 31, so a value of 16 gives 16 * 255 / 31 = 131. A zero mask
// has no set bit to stop the loop, hence the early return.
int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<int>(value * 255 / top);
}

// Builds the null-terminated array exec wants. It points into the strings themselves, so they must
// outlive it unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Xvfb::Xvfb(int width, int height, int depth) : width_(width), height_(height) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // If the test process dies without running destructors, the kernel still stops the server.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(ready[0]);
        // The write end of the pipe is left open across exec for -displayfd. Helpers connect and
        // leave one by one, and -noreset keeps the server from resetting when the last client
        // goes.
        std::vector<std::string> args = {
            "Xvfb",
            "-displayfd",
            std::to_string(ready[1]),
            "-screen",
            "0",
            std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
            "-nolisten",
            "tcp",
            "-noreset",
            "-bs"};
        std::vector<char*> argv = pointers(args);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    // The wait is ten seconds for each byte, not in total. If exec fails, the pipe closes, read
    // returns 0 and no display name is set.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    // SIGTERM rather than SIGKILL lets the server remove its socket and lock file; the wait then
    // reaps it.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::optional<Screenshot> grab_screen(const std::string& name) {
    Connection c(name);
    if (c.display == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(c.display);
    XWindowAttributes attrs;
    XGetWindowAttributes(c.display, root, &attrs);
    XImage* image = XGetImage(c.display, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Screenshot shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // The masks come from the image, so the pixel layout is the server's own and needs no
            // assumption here.
            const unsigned long p = XGetPixel(image, x, y);
            shot.pixels[static_cast<size_t>(y) * shot.width + x] = {
                static_cast<uint8_t>(channel(p, image->red_mask)),
                static_cast<uint8_t>(channel(p, image->green_mask)),
                static_cast<uint8_t>(channel(p, image->blue_mask))};
        }
    }
    XDestroyImage(image);
    return shot;
}

std::vector<WindowInfo> top_windows(const std::string& name) {
    std::vector<WindowInfo> found;
    Connection c(name);
    if (c.display == nullptr) return found;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display, DefaultRootWindow(c.display), &root_return, &parent, &children,
                    &count)) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attrs;
        // A window can vanish between the tree query and this call. The request then fails, the
        // error is ignored and the window is skipped.
        if (!XGetWindowAttributes(c.display, children[i], &attrs)) continue;
        if (attrs.map_state != IsViewable || attrs.override_redirect) continue;
        WindowInfo info{children[i], "", attrs.x, attrs.y, attrs.width, attrs.height};
        // WM_NAME as Latin-1, or as UTF-8 (what SDL's message box sets) through the text
        // property.
        XTextProperty wm_name = {};
        if (XGetWMName(c.display, children[i], &wm_name) && wm_name.value != nullptr) {
            info.title.assign(reinterpret_cast<const char*>(wm_name.value), wm_name.nitems);
            XFree(wm_name.value);
        }
        found.push_back(info);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Sends the message a window manager sends for its close button, so the program can shut down by
// itself. True means the event was sent, not that the window has closed.
bool request_close(const std::string& name, unsigned long window) {
    Connection c(name);
    if (c.display == nullptr) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(c.display, window, False, NoEventMask, &event) != 0;
    XSync(c.display, False);
    return sent;
}

bool cover_and_uncover(const std::string& name) {
    Connection c(name);
    if (c.display == nullptr) return false;
    const int screen = DefaultScreen(c.display);
    XSetWindowAttributes attrs = {};
    // Keeps a window manager from placing or framing the cover, and top_windows from listing it.
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(c.display, screen);
    const Window cover = XCreateWindow(
        c.display, RootWindow(c.display, screen), 0, 0, DisplayWidth(c.display, screen),
        DisplayHeight(c.display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(c.display, cover);
    XSync(c.display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Removing the cover exposes what lay beneath, so those windows have to be drawn again.
    XDestroyWindow(c.display, cover);
    XSync(c.display, False);
    return true;
}

MapWatch::MapWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    XSetErrorHandler(ignore_x_error);
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    // Waits until the server has taken the selection, so a window mapped right after construction
    // is not missed.
    XSync(x_, False);
}

MapWatch::~MapWatch() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

// The list grows over the life of the watch: a window mapped twice appears twice, and one since
// closed stays in it.
std::vector<unsigned long> MapWatch::mapped() {
    if (x_ == nullptr) return mapped_;
    XSync(x_, False);
    while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == MapNotify) mapped_.push_back(e.xmap.window);
    }
    return mapped_;
}

// False also covers a tool that can't be started, since the child then exits with 127.
bool xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child tool(argv, {"DISPLAY=" + display});
    return tool.wait(10) && tool.status() == 0;
}

// Each env entry changes the inherited environment: "A=b" sets A, while a bare "A" removes it. An
// address_space of 0 sets no limit.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             size_t address_space) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& entry : env) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            vars.erase(entry);
        } else {
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
    std::vector<std::string> args = argv;

    int out[2], err[2];
    // Close-on-exec keeps these pipes out of other children. The dup2 copies below lack the flag,
    // so the program keeps its standard streams.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> a = pointers(args);
        if (address_space != 0) {
            // The limit is set after the fork and survives exec, so it binds the program and not
            // the test.
            const rlimit limit = {address_space, address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> e = pointers(env_strings);
        execvpe(a[0], a.data(), e.data());
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // test.
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    // Without this, drain would block whenever the child is alive but silent.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

void Child::drain() {
    char buffer[4096];
    for (auto [fd, text] : {std::pair{out_fd_, &out_}, std::pair{err_fd_, &err_}}) {
        if (fd < 0) continue;
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, n);
    }
}

// Reaps the child on the first call after it ends and keeps the result in status_: exit code 1
// gives 1, death by SIGINT gives -2. The last drain collects output written just before the end.
bool Child::running() {
    if (pid_ <= 0 || done_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    done_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    drain();
    return false;
}

// Draining at each try keeps a talkative child from blocking on a full pipe and never ending. A
// timeout returns false and leaves the child running, so a test can wait again.
bool Child::wait(double seconds) {
    return eventually(seconds, [this] {
        drain();
        return !running();
    });
}

std::string Child::out() {
    drain();
    return out_;
}

std::string Child::err() {
    drain();
    return err_;
}

std::vector<std::string> desktop_command(const std::string& file) {
    std::ifstream entry(KARVELO_DESKTOP_ENTRY);
    std::vector<std::string> args;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        for (std::string word; words >> word;) {
            // The first word becomes the binary under test and %f the file, as one argument even
            // with spaces in it: "Exec=name -x %f" gives the binary, "-x" and the file.
            args.push_back(word == "%f" ? file : args.empty() ? KARVELO_BINARY : word);
        }
    }
    return args;
}

}  // namespace window_test
