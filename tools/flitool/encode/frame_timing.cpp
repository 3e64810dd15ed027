#include "encode/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Trial {
    std::vector<int> frames;
    long total = 0;
    double worst_ms = 0;    // the largest error of one picture
    double loop_share = 0;  // the loop's error as a share of it
};

Trial try_speed(const std::vector<double>& delays, int speed, double step_ms) {
    const double step = speed * step_ms;
    Trial t;
    t.frames.reserve(delays.size());
    double due = 0;  // when the picture is due to end
    long steps = 0;  // when it does end
    for (size_t i = 0; i < delays.size(); ++i) {
        const double d = delays[i];
        due += d;
        // Only a picture shorter than one step may be merged away, and never all of them.
        const bool last = i + 1 == delays.size();
        const long least = d < step_ms && !(last && steps == 0) ? steps : steps + 1;
        const long end = std::max(least, std::lround(due / step));
        const int n = static_cast<int>(std::min<long>(end - steps, 32767));
        t.frames.push_back(n);
        steps += n;
        t.worst_ms = std::max(t.worst_ms, std::fabs(n * step - d));
    }
    t.total = steps;
    t.loop_share = due > 0 ? std::fabs(steps * step - due) / due : 0;
    return t;
}

FrameTiming one_round(const std::vector<double>& delays_ms, long max_frames, double step_ms,
                      bool* met) {
    *met = true;
    FrameTiming timing;
    if (std::all_of(delays_ms.begin(), delays_ms.end(), [](double d) { return d <= 0; })) {
        timing.speed = 0;
        timing.frames.assign(delays_ms.size(), 1);
        return timing;
    }
    double shortest = 1e300;
    for (double d : delays_ms)
        if (d >= step_ms) shortest = std::min(shortest, d);
    if (shortest == 1e300) shortest = step_ms;  // every picture shorter than a step
    // A speed slower than the shortest delay and a step cannot show that picture in time.
    const int slowest =
        static_cast<int>(std::clamp(std::floor((shortest + step_ms) / step_ms), 1.0, 32767.0));
    std::optional<Trial> closest;
    int closest_speed = slowest;
    for (int speed = slowest; speed >= 1; --speed) {
        Trial t = try_speed(delays_ms, speed, step_ms);
        if (t.total > max_frames) break;  // faster speeds need more frames still
        if (t.worst_ms <= step_ms + 1e-9 && t.loop_share <= LOOP_TOLERANCE) {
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
    timing.speed = static_cast<int16_t>(closest ? closest_speed : slowest);
    if (closest)
        timing.frames = std::move(closest->frames);
    else  // even one frame a picture at the slowest speed is too many: nothing can hold them
        timing.frames.assign(delays_ms.size(), 1);
    return timing;
}

}  // namespace

FrameTiming timing_for_delays(const std::vector<double>& delays_ms, long max_frames,
                              double step_ms) {
    bool met = false;
    FrameTiming best = one_round(delays_ms, max_frames, step_ms, &met);
    const size_t most =
        std::max<size_t>(MAX_ROUNDS, MAX_ROUND_PICTURES / std::max<size_t>(delays_ms.size(), 1));
    for (size_t rounds = 2; !met && rounds <= most; ++rounds) {
        std::vector<double> longer;
        for (size_t r = 0; r < rounds; ++r)
            longer.insert(longer.end(), delays_ms.begin(), delays_ms.end());
        FrameTiming t = one_round(longer, max_frames, step_ms, &met);
        if (!met) continue;
        t.rounds = static_cast<int>(rounds);
        best = std::move(t);
    }
    const size_t n = delays_ms.size();
    std::vector<bool> merged(n, false);
    for (size_t k = 0; k < best.frames.size(); ++k)
        if (best.frames[k] == 0) merged[k % n] = true;
    best.merged = static_cast<int>(std::count(merged.begin(), merged.end(), true));
    return best;
}
