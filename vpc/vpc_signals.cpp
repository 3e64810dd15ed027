// SIGINT and SIGTERM put Ctrl+C in the keyboard buffer, so that they stop playback the way
// any key does and the display mode is put back; the signal is kept, so that the host can
// end by it once the display is back.
#include "vpc_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "vpc_keyboard.h"

namespace vpc {
namespace {

std::atomic<int> pending_breaks{0};
std::atomic<int> wake_fd{-1};
std::atomic<int> first_signal{0};

extern "C" void on_stop_signal(int number) {
    int none = 0;
    first_signal.compare_exchange_strong(none, number);
    pending_breaks.fetch_add(1);
    const int fd = wake_fd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe has a byte in it already: the sleeper wakes all the same.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
}

}  // namespace

void install_signal_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // The libraries under the window need not all expect interrupted system calls.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe on standard output must not end the program; the line is dropped.
    signal(SIGPIPE, SIG_IGN);
}

int stop_signal_received() {
    return first_signal.load();
}

void signals_wake(int fd) {
    wake_fd.store(fd);
}

void signals_service() {
    // Signals close together make one key: one is enough to stop.
    if (pending_breaks.exchange(0) != 0) key_push(KEY_CTRL_C);
}

}  // namespace vpc
