// Progress of long work on stderr: one line that updates in place, shown only on a terminal
// so that logs and scripts see nothing but the outcome, and at most ten times a second.
#ifndef KARVELO_FLITOOL_PROGRESS_H
#define KARVELO_FLITOOL_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// How long work tells of its progress: the pieces done so far and their number in all.
using ProgressCallback = std::function<void(long done, long total)>;

class Progress {
  public:
    explicit Progress(std::string what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shown when a tenth of a second has passed since it last was, and when all is done.
    void step(long done, long total);
    // step() as a callback, for work that tells of its progress.
    ProgressCallback callback() {
        return [this](long done, long total) { step(done, total); };
    }
    void clear();
    // Until the first step, `what` and the time spent so far, ten times a second: for one
    // large picture, whose decoder tells nothing on the way.
    void show_time_until_step(const std::string& what);

  private:
    void show(const std::string& text);
    void stop_clock();

    std::string what_;
    bool shown_ = false;
    bool terminal_;
    std::chrono::steady_clock::time_point last_{};
    std::mutex lock_;  // between step() and the clock's thread
    std::condition_variable stepped_;
    bool stepping_ = false;
    std::thread clock_;
};

// --quiet: neither progress nor warnings, only errors.
void set_quiet(bool quiet);
// "flitool: warning: TEXT" on stderr, unless quiet.
void warn(const std::string& text);

#endif
