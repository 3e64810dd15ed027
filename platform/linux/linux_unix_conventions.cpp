/*
 * Writes the option help to standard output, and ends the process by a signal it had caught, so
 * that a waiting parent sees a death by signal and not an ordinary exit status.
 */
#include "linux_unix_conventions.h"

#include <signal.h>
#include <unistd.h>

#include <string_view>

namespace linux_host {

void write_help() {
    constexpr std::string_view help =
        "\n"
        "Keys: any key stops playback (letters, digits, Space, Enter, Esc, the cursor keys,\n"
        "F1 to F10, ...), as does closing the window. Shift, Ctrl, Alt, F11 and F12 alone\n"
        "do not. Ctrl+C and SIGTERM stop it too, and karvelo then ends by that signal.\n"
        "\n"
        "Exit status: 0 when a key stopped playback, or after the banner, this help or the\n"
        "version; 1 when a message such as \"Can't find file\" was printed.\n"
        "\n"
        "Options:\n"
        "  -h, --help         this help\n"
        "  --version          the version\n"
        "  --error-window     before the file: show a failure in a dialog as well, and\n"
        "                     play after any other karvelo started so (the desktop entry's)\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, help.data(), help.size());
}

void end_by_signal(int signal) {
    struct sigaction action = {};
    // The default action goes in before the signal is unblocked; the other way round, a pending
    // one would still run the old handler.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // With the signal unblocked, raise delivers it before returning. The fallback status below
    // would be 130 for SIGINT (2).
    raise(signal);
    // Not reached: the default action of SIGINT and SIGTERM ends the process.
    _exit(128 + signal);
}

}  // namespace linux_host
