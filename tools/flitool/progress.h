// Progress of long work on stderr: one line that updates in place, shown only on a terminal
// so that logs and scripts see nothing but the outcome.
#ifndef KARVELO_FLITOOL_PROGRESS_H
#define KARVELO_FLITOOL_PROGRESS_H

#include <functional>
#include <string>

// How long work tells of its progress: the pieces done so far and their number in all.
using ProgressCallback = std::function<void(long done, long total)>;

class Progress {
  public:
    explicit Progress(std::string what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void step(long done, long total);
    // step() as a callback, for work that tells of its progress.
    ProgressCallback callback() {
        return [this](long done, long total) { step(done, total); };
    }
    void clear();

  private:
    std::string what_;
    bool shown_ = false;
    bool terminal_;
};

#endif
