// The stage the window benchmarks run on: a private Xvfb, openbox on it if asked for, the
// programs measured started and stopped as children, and a scratch folder for their files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "fli_writer.h"
#include "figures.h"

namespace window_bench {

// Starts ARGS[0] with its output to /dev/null, ENV added to its environment; it dies with us.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env = {});

// Ends the process (by SIGTERM, which karvelo takes as Ctrl+C; SIGKILL after 10 s) and
// returns its peak resident memory in MiB.
double stop(pid_t pid);

// Waits up to 10 s for the process to exit on its own: true and the time it was seen gone in
// *exited, or false once it has been stopped.
bool wait_exit(pid_t pid, Clock::time_point* exited);

struct Xvfb {
    std::string display;  // ":N", "" when it did not start
    pid_t pid = -1;
};

// An Xvfb of WIDTHxHEIGHT on a display number of its own choosing, made the display of the
// programs started after it (on X, whatever the session has).
Xvfb start_xvfb(int width, int height);
void stop_xvfb(const Xvfb& xvfb);

// openbox on the display, ready once it has said so on the root window; -1 if it never does.
pid_t start_openbox(const std::string& display);

// ffplay showing PATH over the whole WIDTHxHEIGHT screen, looping, without sound.
std::vector<std::string> ffplay_args(int width, int height, const std::string& path);

// A new folder under the temporary one, removed with everything in it at the end of scope.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of NAME in the folder, written with BYTES.
    std::string write(const std::string& name, const fli_writer::Bytes& bytes) const;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

}  // namespace window_bench
