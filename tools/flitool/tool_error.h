// A failure the user must hear about: one line on stderr, status 1.
#ifndef KARVELO_FLITOOL_TOOL_ERROR_H
#define KARVELO_FLITOOL_TOOL_ERROR_H

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// The system's reason a file could not be opened, and what to do about it.
inline std::string reason_and_way(int error, bool writing = false) {
    std::string text = std::strerror(error);
    if (error == ENOENT)
        text += writing ? "; check that the folder exists" : "; check the name and the folder";
    else if (error == EACCES || error == EPERM)
        text += writing ? "; write it where you may, or ask for the right to"
                        : "; ask for the right to read it, or copy it where you may";
    else if (error == EISDIR)
        text += "; name a file";
    else if (error == ENOSPC || error == EDQUOT)
        text += "; make room and try again";
    return text;
}

// `word` as a POSIX shell reads it back: as it is when it holds nothing the shell reads
// otherwise, else in single quotes (a quote itself as '\'').
inline std::string shell_word(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || std::strchr("_./:@%+=,-", c) != nullptr);
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What to do with a file that is damaged or cut short.
inline std::string remake_way(const std::string& path) {
    return "; flitool convert " + shell_word(path) +
           " OUT.fli keeps the frames it holds whole, or make it again from its pictures";
}

#endif
