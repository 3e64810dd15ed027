// What a person waits for at each end, beside ffplay in the same run, with no window manager
// and under openbox, TRIALS trials each, at each size: from the launch to the first picture on
// the screen (a file of one plain colour, seen at the middle of the screen by an X client
// reading that pixel), and from the key reaching the window (Esc, sent with xdotool; ffplay
// stops on it too) to the screen showing what was under the window again, and to the
// process's exit. Medians and the worst. Then a missing file: how long the run takes and how
// many windows it maps.
// Targets: launch to picture within 120 ms, key to screen back within 30 ms (medians).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "figures.h"

namespace window_bench {

// 0, or 1 when an Xvfb did not start (the sizes after it are still measured).
int start_stop(const std::string& karvelo, const std::vector<std::pair<int, int>>& sizes,
               int trials, Judge& judge);

}  // namespace window_bench
