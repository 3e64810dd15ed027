// What karvelo costs while it plays, in a full-screen window, beside ffplay showing the same
// file over the same area in the same run.
//
// For each screen size: the demo, a full-screen file at speed 0 (a new COPY picture every
// frame), the animation of --animation if given (a real one at speed 5, say), a still picture
// (a frame count of 0: frame 1 and nothing after it) and a one-frame file (frame 1, then an
// empty ring frame at speed 5). For each: CPU share of one core over `seconds` after a
// two-second start, wake-ups a second (the voluntary context switches of the process's main
// thread and of all its threads), threads, peak resident memory, and the X server's CPU
// beside it; with an older karvelo, the same for it in the same run. Then the one-frame file
// is started again a few times and stopped by a key: the time from the key reaching the
// window to the window's first change (playback has stopped and the program is closing it),
// and to the program's exit, both as an X client watching the window sees them.
//
// Targets: at most 0.25x ffplay's CPU for each animated case, and at most the frames it shows
// a second plus 10 wake-ups a second; for the still picture and the one-frame file at most
// 0.3% of one core and 5 wake-ups a second; under 60 MB resident (the peak of the process and
// of any child it waited for, as wait4 gives it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "figures.h"

namespace window_bench {

struct PlayingRun {
    std::string karvelo, demo;
    std::string animation;  // "" for none
    std::string old;        // an older karvelo to measure beside it, "" for none
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::string> env;  // for karvelo alone
    double seconds = 10;
    bool with_ffplay = true;
};

// 0, or 1 when an Xvfb did not start.
int playing(const PlayingRun& run, Judge& judge);

}  // namespace window_bench
