// Started from the desktop, a person has no terminal to read karvelo's one line in: it is
// shown in a small window as well, until a key or a click.
#ifndef KARVELO_LINUX_ERROR_WINDOW_H
#define KARVELO_LINUX_ERROR_WINDOW_H

#include <string>

namespace linux_host {

// The window's title.
constexpr const char* ERROR_WINDOW_TITLE = "karvelo";

// What the window says for this file and line (UTF-8, no newline at its end): the file's
// name (any bytes shown), the line, and for an FLC file, which karvelo refuses, the flitool
// command that makes an FLI file of it.
std::string error_window_text(const std::string& file, const std::string& line);

// Shows the text and waits for the person; false when no window could be shown.
bool show_error_window(const std::string& text);

}  // namespace linux_host

#endif
