#include "linux_error_window.h"

#include "linux_error_dialog.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace linux_host {
namespace {

// FLC's magic, AF12h, where FLI has AF11h: the one file a person is likely to try that
// karvelo will not play, and that flitool can turn into one it will.
bool is_flc(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint8_t header[6] = {};
    const bool read_all = ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    return read_all && header[4] == 0x12 && header[5] == 0xAF;
}

// The name as a shell takes it: quoted only where it needs to be, and where it holds bytes
// that are not text, in bash's $'...' with those bytes as \xNN.
std::string for_shell(const std::string& name) {
    bool plain = !name.empty();
    for (const char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("/._-+,:=@%").find(c) != std::string_view::npos;
        if (!safe) plain = false;
    }
    if (plain && name[0] != '-') return name;
    if (displayable(name) != name) {
        std::string escaped = "$'";
        for (const char c : name) {
            if (c == '\'' || c == '\\') escaped += '\\';
            escaped += c;
        }
        // Backslashes doubled first, then the bytes that are not text spelled out.
        std::string spelled = displayable(escaped);
        return spelled + "'";
    }
    std::string quoted = "'";
    for (const char c : name) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The FLC file's name with .fli for .flc; .fli added to any other.
std::string fli_name(const std::string& file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        return file.substr(0, dot) + ".fli";
    }
    return file + ".fli";
}

}  // namespace

std::string error_window_text(const std::string& file, const std::string& line) {
    std::string text = file.empty() ? line : displayable(file) + "\n" + line;
    if (is_flc(file)) {
        text += "\n\nThis is an FLC file. Make an FLI file of it with:\nflitool convert " +
                for_shell(file) + " " + for_shell(fli_name(file));
    }
    return text;
}

bool show_error_window(const std::string& text) {
    // Playback is over: a stop signal now ends the program as it would any other.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // The desktop's own dialog, then karvelo's window, then SDL's plain box (a session
    // without X).
    if (show_with_desktop_tool(ERROR_WINDOW_TITLE, text)) return true;
    if (show_x_window(ERROR_WINDOW_TITLE, text)) return true;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, ERROR_WINDOW_TITLE, text.c_str(),
                                    nullptr) == 0;
}

}  // namespace linux_host
