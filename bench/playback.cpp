// Playback on the real clock: how evenly frames come, what waiting costs, and how soon a key
// ends it.
//
//   bench_playback [seconds]
//
// Plays a generated animation (full-screen COPY frames, so that each frame really is read
// and drawn) with the virtual PC on the host's clock and reports:
//   - the frame interval's mean and worst error against speed x 65 fine-clock units,
//     measured between the ends of successive waits;
//   - the CPU time the process used per second of playback;
//   - the time from a key entering the buffer to play_until_key returning.
// Targets: mean error under one unit (215 us), CPU under 3 %, key to return under 20 ms (the
// worst of the trials). A figure off its target is followed by MISS, and the program then
// exits with status 3.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "hardware.h"
#include "player.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The scheduler's own account, finer than the tick-sampled one of getrusage.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// `frames` frames and the ring frame, each one COPY chunk of a whole picture.
std::vector<uint8_t> make_animation(int16_t frames, int16_t speed) {
    std::vector<uint8_t> out;
    put32(out, 0);  // size, filled in below
    put16(out, FLI_MAGIC);
    put16(out, static_cast<uint16_t>(frames));
    put16(out, SCREEN_WIDTH);
    put16(out, SCREEN_HEIGHT);
    put16(out, 8);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(speed));
    out.resize(ANIM_HEADER_SIZE, 0);
    for (int16_t f = 0; f <= frames; ++f) {
        const uint8_t shade = static_cast<uint8_t>(f == frames ? 0 : f);
        put32(out, FRAME_HEADER_SIZE + CHUNK_HEADER_SIZE + SCREEN_BYTES);
        put16(out, FRAME_MAGIC);
        put16(out, 1);
        out.resize(out.size() + 8, 0);
        put32(out, CHUNK_HEADER_SIZE + SCREEN_BYTES);
        put16(out, CHUNK_COPY);
        for (uint32_t i = 0; i < SCREEN_BYTES; ++i) {
            out.push_back(static_cast<uint8_t>(shade + i / SCREEN_WIDTH));
        }
    }
    const uint32_t size = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

std::string write_animation(int16_t speed) {
    char path[] = "/tmp/karvelo-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    const std::vector<uint8_t> bytes = make_animation(8, speed);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("write");
        std::exit(1);
    }
    close(fd);
    return path;
}

// The until callback of the interval run: stop_on_key's look, then the moment the look
// returned, which is just before the reading that ends the wait.
bool missed = false;

// "  MISS" for a figure off its target.
const char* mark(bool met) {
    if (!met) missed = true;
    return met ? "" : "  MISS";
}

struct IntervalRun {
    double seconds = 0;
    Clock::time_point start;
    int16_t last_shown = -1;
    Clock::time_point last_call;
    std::vector<Clock::time_point> wait_ends;
};
IntervalRun interval_run;

int16_t record_until(int16_t shown, int16_t, int16_t) {
    IntervalRun& r = interval_run;
    key_pending();
    const Clock::time_point now = Clock::now();
    if (shown != r.last_shown && r.last_shown > 0) r.wait_ends.push_back(r.last_call);
    r.last_shown = shown;
    r.last_call = now;
    return seconds_since(r.start) < r.seconds ? 1 : 0;
}

void report_intervals(int16_t speed, double seconds) {
    const std::string path = write_animation(speed);
    vpc::reset();
    interval_run = IntervalRun();
    interval_run.seconds = seconds;
    interval_run.start = Clock::now();
    const double cpu_before = cpu_seconds();
    const StatusCode status = play_animation(path.c_str(), -1, record_until);
    const double wall = seconds_since(interval_run.start);
    const double cpu = cpu_seconds() - cpu_before;
    unlink(path.c_str());
    if (status != ST_OK) {
        std::printf("speed %d: playback failed: %s\n", speed, status_text(status));
        return;
    }

    const double expected = speed * 65.0 * 256 / vpc::CLOCK_HZ;
    const auto& ends = interval_run.wait_ends;
    double sum_abs = 0, sum = 0, worst = 0;
    size_t count = 0;
    for (size_t i = 1; i < ends.size(); ++i) {
        const double error =
            std::chrono::duration<double>(ends[i] - ends[i - 1]).count() - expected;
        sum += error;
        sum_abs += std::fabs(error);
        worst = std::max(worst, std::fabs(error));
        ++count;
    }
    if (count == 0) {
        std::printf("speed %d: no intervals measured\n", speed);
        return;
    }
    const double unit = 256.0 / vpc::CLOCK_HZ;
    std::printf(
        "speed %d (interval %.3f ms): %zu intervals, error mean |%.1f| us%s (signed %+.1f us), "
        "worst %.1f us; CPU %.2f %% of one core%s\n",
        speed, expected * 1e3, count, sum_abs / count * 1e6, mark(sum_abs / count < unit),
        sum / count * 1e6, worst * 1e6, cpu / wall * 100, mark(cpu / wall < 0.03));
}

struct KeyTrial {
    Clock::time_point pushed;
    bool done = false;
};
KeyTrial key_trial;

void report_key_latency(int trials) {
    const std::string path = write_animation(5);
    std::mt19937 random(1);
    std::uniform_int_distribution<uint64_t> delay(vpc::CLOCK_HZ / 10, vpc::CLOCK_HZ / 3);
    std::vector<double> latencies;
    for (int t = 0; t < trials; ++t) {
        vpc::reset();
        key_trial = KeyTrial();
        vpc::clock_schedule(vpc::clock_now() + delay(random), [] {
            key_trial.pushed = Clock::now();
            key_trial.done = true;
            vpc::key_push(vpc::KEY_ESC);
        });
        const StatusCode status = play_until_key(path.c_str());
        const Clock::time_point returned = Clock::now();
        if (status != ST_OK || !key_trial.done) {
            std::printf("key: playback failed: %s\n", status_text(status));
            unlink(path.c_str());
            return;
        }
        latencies.push_back(std::chrono::duration<double>(returned - key_trial.pushed).count());
    }
    unlink(path.c_str());
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    std::printf("key to return: %d trials, mean %.1f us, median %.1f us, worst %.1f us%s\n", trials,
                sum / trials * 1e6, latencies[latencies.size() / 2] * 1e6, latencies.back() * 1e6,
                mark(latencies.back() < 0.020));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    vpc::clock_use_real();
    vpc::reset();
    // Speed 1 (13.95 ms) is shorter than a refresh (14.27 ms): its frames wait for the
    // retrace and cannot keep the pace, here as on a PC. Speed 2 is the fastest that can.
    for (int16_t speed : {5, 2}) report_intervals(speed, seconds);
    report_key_latency(20);
    return missed ? 3 : 0;
}
