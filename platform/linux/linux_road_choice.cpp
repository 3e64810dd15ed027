/*
 * Settles the choice in stages: hints that force a road, a look for a graphics device, then a
 * probe whose report road_for judges. The probe forks; its child makes the renderer and sends
 * three newline-ended lines down a pipe, and the parent parses them once the child is killed and
 * reaped. An answer that does not arrive whole leaves found false, which road_for takes as the
 * software road.
 */
#include "linux_road_choice.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace linux_host {
namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Mesa's software rasterisers, and the others a desktop without a graphics card may have.
bool software_gl(const std::string& gl_renderer) {
    const std::string r = lower(gl_renderer);
    // These are searched for in the lowercased name, so they must be lower case themselves.
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (r.find(name) != std::string::npos) return true;
    }
    return false;
}

// The probe's answer: one line each for name, software flag and GL renderer.
void write_report(int fd) {
    // Each early return writes nothing; the parent then meets end of file without its three lines,
    // and found stays false.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) return;
    std::string text = std::string(info.name) + "\n" +
                       ((info.flags & SDL_RENDERER_SOFTWARE) != 0 ? "1" : "0") + "\n";
    // Six characters match both "opengl" and "opengles2".
    if (std::strncmp(info.name, "opengl", 6) == 0) {
        using GetString = const unsigned char* (*)(unsigned int);
        constexpr unsigned int GL_RENDERER = 0x1F01;
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* gl = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
        if (gl != nullptr) text += reinterpret_cast<const char*>(gl);
    }
    // Sent even with no GL name, since the parent needs a third newline: "opengl\n0\n\n" is a
    // whole answer with an empty gl_renderer.
    text += "\n";
    // A write to the pipe may take only part of the text, so each pass resumes at the first unsent
    // byte.
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

}  // namespace

std::optional<Road> forced_road(const char* render_driver, const char* framebuffer_acceleration) {
    // An empty string counts as unset here, so the second hint is still consulted.
    if (set(render_driver)) {
        return lower(render_driver) == "software" ? Road::SOFTWARE : Road::GPU;
    }
    if (set(framebuffer_acceleration)) {
        const std::string v = lower(framebuffer_acceleration);
        return v == "0" || v == "false" || v == "software" ? Road::SOFTWARE : Road::GPU;
    }
    return std::nullopt;
}

Road road_for(const RendererReport& report) {
    if (!report.found || report.software || lower(report.name) == "software") {
        return Road::SOFTWARE;
    }
    if (lower(report.name).rfind("opengl", 0) == 0) {
        // An OpenGL renderer that cannot say what draws for it is not trusted with the picture.
        return report.gl_renderer.empty() || software_gl(report.gl_renderer) ? Road::SOFTWARE
                                                                             : Road::GPU;
    }
    return Road::GPU;
}

bool graphics_device_reachable() {
    std::error_code error;
    // With the error code passed, a missing /dev/dri gives an empty loop, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    if (std::filesystem::exists("/dev/nvidiactl", error)) return true;
    const char* display = std::getenv("DISPLAY");
    // ":0" and "unix:0" name a server on this machine; "host:0" passes as one elsewhere.
    return display != nullptr && display[0] != '\0' && display[0] != ':' &&
           std::strncmp(display, "unix:", 5) != 0;
}

RendererReport probe_renderer() {
    RendererReport report;
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return report;
    const pid_t child = fork();
    if (child < 0) {
        close(answer[0]);
        close(answer[1]);
        return report;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A driver's complaints are not the user's to read.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        close(answer[0]);
        write_report(answer[1]);
        // No exit handlers, no buffers flushed twice: they are the parent's.
        _exit(0);
    }
    // While the parent held this end, read could not report end of file, and the wait would run to
    // its deadline.
    close(answer[1]);
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Worked out afresh from one fixed deadline, so an answer in pieces cannot stretch the ten
        // seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              give_up - std::chrono::steady_clock::now())
                              .count();
        pollfd p = {answer[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[256];
        const ssize_t n = read(answer[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(answer[0]);
    // A child that has already exited keeps its pid until waitpid, so the signal cannot reach
    // another process; a hung one is ended, so waitpid does not wait on it.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    // A missing newline carries npos through to third. For "opengl\n0\nllvmpipe\n" they stand at
    // 6, 8 and 17, giving "opengl", "0" and "llvmpipe".
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    if (third == std::string::npos) return report;
    report.found = true;
    report.name = text.substr(0, first);
    report.software = text.substr(first + 1, second - first - 1) == "1";
    report.gl_renderer = text.substr(second + 1, third - second - 1);
    return report;
}

}  // namespace linux_host
