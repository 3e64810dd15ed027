// The host program's start-up: the virtual PC on the real clock, its window, and the
// signals that stop playback; then the program itself. Here alone, as Linux programs do, it
// answers --help and --version, and --error-window (the desktop entry's: the line is shown in
// a window as well); the DOS program knows no options.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "vpc_console.h"
#include "linux_desktop_queue.h"
#include "vpc_display.h"
#include "linux_error_window.h"
#include "karvelo.h"
#include "platform.h"
#include "linux_sdl_display.h"
#include "vpc_signals.h"
#include "status.h"
#include "linux_unix_conventions.h"
#include "vpc.h"
#include "host_clock.h"
#include "vpc_clock.h"

namespace {

// Written as it is, without asking for memory to convert it.
void write_out_of_memory() {
    const char line[] = "Out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
}

// std::terminate with no exception in flight is what a throw that could not get memory for
// itself comes to; any other is a fault of the program and aborts as it would.
[[noreturn]] void end_for_memory() {
    const std::exception_ptr thrown = std::current_exception();
    bool memory = thrown == nullptr;
    if (!memory) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            memory = true;
        } catch (...) {
        }
    }
    if (!memory) std::abort();
    write_out_of_memory();
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    bool error_window = false;
    if (argc >= 2 && std::string_view(argv[1]) == "--error-window") {
        error_window = true;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc == 2) {
        const std::string_view option = argv[1];
        // Without a file the program gives its banner and usage, and touches no display.
        if (option == "--help" || option == "-h") {
            const int status = karvelo_main(1, argv);
            linux_host::write_help();
            return status;
        }
        if (option == "--version") {
            write_line("karvelo " KARVELO_VERSION);
            return 0;
        }
    }
    // From the desktop, one file plays at a time: the next waits for this one's key.
    if (error_window && argc == 2) linux_host::wait_for_desktop_turn();
    // Memory so short that not even the exception saying so can be made: the one line, and
    // the X server takes the window back as the process ends.
    std::set_terminate(end_for_memory);
    vpc::install_signal_handlers();
    host::clock_use_real();
    std::unique_ptr<linux_host::SdlDisplay> owned(new (std::nothrow) linux_host::SdlDisplay);
    if (owned == nullptr) end_for_memory();
    linux_host::SdlDisplay* window = owned.get();
    int status = 1;
    std::string said;
    try {
        // The line goes to standard output as ever, and is kept for the window.
        vpc::set_console_sink([&said](const std::string& line) {
            vpc::write_to_stdout(line);
            // Without memory to keep it, the window goes without the line, not the program.
            try {
                said += line;
            } catch (const std::bad_alloc&) {
            }
        });
        vpc::set_display(std::move(owned));
        vpc::reset();
        if (argc == 2) vpc::set_display_title(std::string("karvelo - ") + argv[1]);
        status = karvelo_main(argc, argv);
        // The window gave up for want of memory and stopped playback as a key does.
        if (status == 0 && window->ran_out_of_memory()) {
            write_line(status_text(ST_NO_MEMORY));
            status = 1;
        }
        vpc::reset_console_sink();
        if (error_window && status != 0 && !said.empty() && vpc::stop_signal_received() == 0) {
            if (said.back() == '\n') said.pop_back();
            linux_host::show_error_window(
                linux_host::error_window_text(argc == 2 ? argv[1] : "", said));
        }
    } catch (const std::bad_alloc&) {
        // Memory refused anywhere else on the host's side: the screen given back, the line
        // written without asking for more.
        vpc::reset_console_sink();
        window->close();
        write_out_of_memory();
        if (error_window) linux_host::show_error_window("Out of memory");
        return 1;
    }
    // Whatever road the program took, no window outlives it.
    vpc::set_display(std::make_unique<vpc::NoDisplay>());
    // Stopped by a signal: the display is back, and the program ends by that signal.
    if (const int signal = vpc::stop_signal_received(); signal != 0)
        linux_host::end_by_signal(signal);
    return status;
}
