#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> quiet_run{false};

}  // namespace

Progress::Progress(std::string what)
    : what_(std::move(what)), terminal_(!quiet_run && isatty(2) != 0) {}

Progress::~Progress() {
    clear();
}

void Progress::step(long done, long total) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\r%s %ld/%ld", what_.c_str(), done, total);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void set_quiet(bool quiet) {
    quiet_run = quiet;
}

void warn(const std::string& text) {
    if (!quiet_run) std::fprintf(stderr, "flitool: warning: %s\n", text.c_str());
}
