// Progress of long work on stderr: one line that updates in place, shown only on a terminal
// so that logs and scripts see nothing but the outcome.
#ifndef KARVELO_FLITOOL_PROGRESS_H
#define KARVELO_FLITOOL_PROGRESS_H

#include <string>

class Progress {
  public:
    explicit Progress(std::string what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void step(long done, long total);
    void clear();

  private:
    std::string what_;
    bool shown_ = false;
    bool terminal_;
};

#endif
