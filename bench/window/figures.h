// What the window benchmarks share in judging and summing up their figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace window_bench {

using Clock = std::chrono::steady_clock;

// The targets of one run: each judged figure says its target, and one that is off ends in
// MISS and is remembered, for the exit status. --no-targets makes a judge that judges nothing.
class Judge {
  public:
    explicit Judge(bool judging) : judging_(judging) {}

    // " (target TEXT)", and MISS after it when the figure is off; "" when not judging.
    std::string target(const std::string& text, bool met) {
        if (!judging_) return "";
        if (!met) missed_ = true;
        return " (target " + text + ")" + (met ? "" : "  MISS");
    }

    bool missed() const { return missed_; }

  private:
    bool judging_;
    bool missed_ = false;
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double worst(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

inline double since_ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace window_bench
