/*
 * Keeps one line of progress on stderr, written either by step() or, before the first step, by a
 * clock thread. Both write through show() with lock_ held. stepping_ ends the clock's loop, and
 * stop_clock() joins the thread, so the line can then be erased without the lock.
 */
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> quiet_run{false};

}  // namespace

// quiet_run is read once here, so set_quiet() has to come before a Progress is made for it to be
// silent.
Progress::Progress(std::string what)
    : what_(std::move(what)), terminal_(!quiet_run && isatty(2) != 0) {}

Progress::~Progress() {
    stop_clock();
    clear();
}

void Progress::show(const std::string& text) {
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::step(long done, long total) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> hold(lock_);
    if (!stepping_) {
        stepping_ = true;
        stepped_.notify_all();
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    // shown_ is false after the clock's line is erased, so the first step is written at once.
    if (shown_ && done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    show(what_ + " " + std::to_string(done) + "/" + std::to_string(total));
}

void Progress::show_time_until_step(const std::string& what) {
    if (!terminal_ || clock_.joinable()) return;
    clock_ = std::thread([this, what] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(lock_);
        while (
            !stepped_.wait_for(hold, std::chrono::milliseconds(100), [&] { return stepping_; })) {
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            char text[32];
            std::snprintf(text, sizeof text, " (%.1f s)", spent.count());
            show(what + text);
        }
    });
}

void Progress::stop_clock() {
    if (!clock_.joinable()) return;
    {
        // The lock is let go before the join, because the clock's thread must take it again to
        // leave its wait.
        const std::lock_guard<std::mutex> hold(lock_);
        stepping_ = true;
        stepped_.notify_all();
    }
    clock_.join();
}

void Progress::clear() {
    stop_clock();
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
