// The dialog that shows a failure to a person who opened a file from the desktop: the
// desktop's own dialog tool when it has one (zenity, then kdialog), otherwise a small X window
// of karvelo's that takes the keyboard even with no window manager.
#ifndef KARVELO_LINUX_ERROR_DIALOG_H
#define KARVELO_LINUX_ERROR_DIALOG_H

#include <string>
#include <vector>

namespace linux_host {

// Any bytes as text every dialog can show: UTF-8 as it is, every other byte (and control
// characters) as \xNN, so that nothing is cut or lost.
std::string displayable(const std::string& bytes);

// `text` (UTF-8) broken into lines of at most `columns` characters: at its newlines, at a
// space where one is near, and anywhere in a word longer than a line.
std::vector<std::string> dialog_lines(const std::string& text, size_t columns);

// Runs zenity or kdialog with `text` as an error and waits for it; false when neither could
// show it.
bool show_with_desktop_tool(const std::string& title, const std::string& text);

// karvelo's own window, through Xlib; false when it could not be shown.
bool show_x_window(const std::string& title, const std::string& text);

}  // namespace linux_host

#endif
