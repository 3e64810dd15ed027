#include "encode/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "encode/speed.h"

namespace {

struct Trial {
    std::vector<int> frames;
    long total = 0;
    double worst_ms = 0;    // the largest error of one picture
    double loop_share = 0;  // the loop's error as a share of it
};

Trial try_speed(const std::vector<double>& delays, int speed) {
    const double step = speed * SPEED_STEP_MS;
    Trial t;
    t.frames.reserve(delays.size());
    double due = 0;  // when the picture is due to end
    long steps = 0;  // when it does end
    for (double d : delays) {
        due += d;
        const long end = std::max(steps + 1, std::lround(due / step));
        const int n = static_cast<int>(std::min<long>(end - steps, 32767));
        t.frames.push_back(n);
        steps += n;
        t.worst_ms = std::max(t.worst_ms, std::fabs(n * step - d));
    }
    t.total = steps;
    t.loop_share = due > 0 ? std::fabs(steps * step - due) / due : 0;
    return t;
}

}  // namespace

namespace {

FrameTiming one_round(const std::vector<double>& delays_ms, long max_frames, bool* met);

}  // namespace

FrameTiming timing_for_delays(const std::vector<double>& delays_ms, long max_frames) {
    bool met = false;
    FrameTiming best = one_round(delays_ms, max_frames, &met);
    for (int rounds = 2; !met && rounds <= MAX_ROUNDS; ++rounds) {
        std::vector<double> longer;
        for (int r = 0; r < rounds; ++r)
            longer.insert(longer.end(), delays_ms.begin(), delays_ms.end());
        FrameTiming t = one_round(longer, max_frames, &met);
        if (!met) continue;
        t.rounds = rounds;
        best = std::move(t);
    }
    return best;
}

namespace {

FrameTiming one_round(const std::vector<double>& delays_ms, long max_frames, bool* met) {
    *met = true;
    FrameTiming timing;
    if (std::all_of(delays_ms.begin(), delays_ms.end(), [](double d) { return d <= 0; })) {
        timing.speed = 0;
        timing.frames.assign(delays_ms.size(), 1);
        return timing;
    }
    double shortest = 1e300;
    for (double d : delays_ms)
        if (d > 0) shortest = std::min(shortest, d);
    // A speed slower than the shortest delay and its tolerance cannot show that picture in time.
    const int slowest = static_cast<int>(
        std::clamp(std::floor((shortest + TIMING_TOLERANCE_MS) / SPEED_STEP_MS), 1.0, 32767.0));
    std::optional<Trial> closest;
    int closest_speed = slowest;
    for (int speed = slowest; speed >= 1; --speed) {
        Trial t = try_speed(delays_ms, speed);
        if (t.total > max_frames) break;  // faster speeds need more frames still
        if (t.worst_ms <= TIMING_TOLERANCE_MS && t.loop_share <= LOOP_TOLERANCE) {
            timing.speed = static_cast<int16_t>(speed);
            timing.frames = std::move(t.frames);
            return timing;
        }
        if (!closest || t.loop_share < closest->loop_share ||
            (t.loop_share == closest->loop_share && t.worst_ms < closest->worst_ms)) {
            closest = std::move(t);
            closest_speed = speed;
        }
    }
    *met = false;
    if (!closest) {
        // Even one frame a picture at the slowest speed is too many: nothing can hold them.
        timing.speed = static_cast<int16_t>(slowest);
        timing.frames.assign(delays_ms.size(), 1);
        return timing;
    }
    timing.speed = static_cast<int16_t>(closest_speed);
    timing.frames = std::move(closest->frames);
    return timing;
}

}  // namespace
