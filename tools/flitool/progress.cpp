/*
 * Redraws one stderr counter in place, erased on request or at destruction.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress(std::string what) : what_(std::move(what)), terminal_(isatty(2) != 0) {}

Progress::~Progress() {
    clear();
}

void Progress::step(long done, long total) {
    if (!terminal_) return;
    std::fprintf(stderr, "\r%s %ld/%ld", what_.c_str(), done, total);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    // Only step on a terminal sets shown_, so logs get no escape codes.
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
