// Playback on the real clock: how evenly frames come, what waiting costs, and how soon a stop
// that comes from outside ends it.
//
//   bench_playback [seconds]
//
// Plays a generated animation (full-screen COPY frames, so that each frame really is read
// and drawn) with the virtual PC on the host's clock, into a display that notes the host's
// time of each picture, and reports:
//   - the frame interval's mean and worst error against speed x 65 fine-clock units,
//     measured between the ends of successive waits, on the program's own clock and on the
//     host's;
//   - how long after the start of its retrace each picture went out, on the host's clock:
//     what a person sees of the timing;
//   - the CPU time the process used per second of playback;
//   - the time from a SIGTERM (which the virtual PC takes as Ctrl+C, as it takes a key in the
//     window) sent at a random moment to play_until_key returning.
// Targets: mean interval error on the program's clock and mean picture lateness each under
// one unit (215 us), CPU under 3 %, stop to return under 20 ms (the worst of the trials). A
// figure off its target is followed by MISS, and the program then exits with status 3.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vpc_display.h"
#include "hardware.h"
#include "player.h"
#include "vpc_signals.h"
#include "video_mode.h"
#include "vpc.h"
#include "host_clock.h"
#include "vpc_clock.h"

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

// Host time (steady clock, in seconds) of a clock of the virtual PC, from one reading of both
// taken before anything ran, when the program's clock was the host's.
struct ClockOrigin {
    uint64_t clock = 0;
    Clock::time_point host;
};
ClockOrigin origin;

double host_seconds_of(uint64_t clock) {
    const double since = (static_cast<double>(clock) - static_cast<double>(origin.clock)) /
                         static_cast<double>(vpc::CLOCK_HZ);
    return std::chrono::duration<double>(origin.host.time_since_epoch()).count() + since;
}

double host_seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A monitor that notes when each picture went out and for which retrace.
struct Picture {
    Clock::time_point shown;
    uint64_t retrace;
};

class TimingDisplay : public vpc::Display {
  public:
    explicit TimingDisplay(std::vector<Picture>* pictures) : pictures_(pictures) {}
    bool open(const std::string&) override { return true; }
    void close() override {}
    void show(const uint8_t*, const uint8_t*, uint64_t clock) override {
        pictures_->push_back(Picture{Clock::now(), clock});
    }

  private:
    std::vector<Picture>* pictures_;
};

bool missed = false;

// "  MISS" for a figure off its target.
const char* mark(bool met) {
    if (!met) missed = true;
    return met ? "" : "  MISS";
}

// Errors in seconds: their mean size, mean, least and worst size.
struct Errors {
    double sum_abs = 0, sum = 0, least = 1e9, worst = 0;
    size_t count = 0;
    void add(double error) {
        sum += error;
        sum_abs += std::fabs(error);
        least = std::min(least, error);
        worst = std::max(worst, std::fabs(error));
        ++count;
    }
    double mean_abs() const { return sum_abs / static_cast<double>(count); }
    double mean() const { return sum / static_cast<double>(count); }
};

// The until callback of the interval run: stop_on_key's look, then the moment the look
// returned, on both clocks, which is just before the reading that ends the wait.
struct IntervalRun {
    double seconds = 0;
    Clock::time_point start;
    int16_t last_shown = -1;
    Clock::time_point last_call;
    uint64_t last_call_clock = 0;
    std::vector<Clock::time_point> wait_ends;
    std::vector<uint64_t> wait_end_clocks;
};
IntervalRun interval_run;

int16_t record_until(int16_t shown, int16_t, int16_t) {
    IntervalRun& r = interval_run;
    key_pending();
    const Clock::time_point now = Clock::now();
    const uint64_t clock = vpc::clock_now();
    if (shown != r.last_shown && r.last_shown > 0) {
        r.wait_ends.push_back(r.last_call);
        r.wait_end_clocks.push_back(r.last_call_clock);
    }
    r.last_shown = shown;
    r.last_call = now;
    r.last_call_clock = clock;
    return seconds_since(r.start) < r.seconds ? 1 : 0;
}

void report_intervals(int16_t speed, double seconds) {
    const std::string path = write_animation(speed);
    std::vector<Picture> pictures;
    vpc::reset();
    vpc::set_display(std::make_unique<TimingDisplay>(&pictures));
    video_set_mode(MODE_VGA_256);
    interval_run = IntervalRun();
    interval_run.seconds = seconds;
    interval_run.start = Clock::now();
    const double cpu_before = cpu_seconds();
    const StatusCode status = play_animation(path.c_str(), -1, record_until);
    const double wall = seconds_since(interval_run.start);
    const double cpu = cpu_seconds() - cpu_before;
    video_set_mode(0x03);
    unlink(path.c_str());
    if (status != ST_OK) {
        std::printf("speed %d: playback failed: %s\n", speed, status_text(status));
        return;
    }

    const double expected = speed * 65.0 * 256 / vpc::CLOCK_HZ;
    Errors host, own;
    const IntervalRun& r = interval_run;
    for (size_t i = 1; i < r.wait_ends.size(); ++i) {
        host.add(std::chrono::duration<double>(r.wait_ends[i] - r.wait_ends[i - 1]).count() -
                 expected);
        own.add(static_cast<double>(r.wait_end_clocks[i] - r.wait_end_clocks[i - 1]) /
                    static_cast<double>(vpc::CLOCK_HZ) -
                expected);
    }
    Errors late;
    for (const Picture& p : pictures) late.add(host_seconds(p.shown) - host_seconds_of(p.retrace));
    if (own.count == 0 || late.count == 0) {
        std::printf("speed %d: no intervals measured\n", speed);
        return;
    }
    const double unit = 256.0 / vpc::CLOCK_HZ;
    std::printf(
        "speed %d (interval %.3f ms): %zu intervals, error on the program's clock mean |%.1f| us%s "
        "(signed %+.1f us), worst %.1f us; on the host's mean |%.1f| us, worst %.1f us; "
        "CPU %.2f %% of one core%s\n",
        speed, expected * 1e3, own.count, own.mean_abs() * 1e6, mark(own.mean_abs() < unit),
        own.mean() * 1e6, own.worst * 1e6, host.mean_abs() * 1e6, host.worst * 1e6,
        cpu / wall * 100, mark(cpu / wall < 0.03));
    std::printf(
        "speed %d pictures: %zu shown, after the start of their retrace by mean %+.1f us%s, "
        "earliest %+.1f us, worst %.1f us\n",
        speed, late.count, late.mean() * 1e6, mark(late.mean_abs() < unit), late.least * 1e6,
        late.worst * 1e6);
}

// A stop from outside: SIGTERM at a random moment of the host's time, from another thread,
// as a window's key or a kill would come.
void report_stop_latency(int trials) {
    const std::string path = write_animation(5);
    vpc::install_signal_handlers();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> delay_us(100000, 333000);
    std::vector<double> latencies;
    for (int t = 0; t < trials; ++t) {
        vpc::reset();
        std::atomic<int64_t> sent_ns{0};
        const int delay = delay_us(random);
        std::thread stopper([&] {
            // The signal is the player's thread's to take, as in the one-threaded program.
            sigset_t mask;
            sigemptyset(&mask);
            sigaddset(&mask, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &mask, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            sent_ns = Clock::now().time_since_epoch().count();
            kill(getpid(), SIGTERM);
        });
        const StatusCode status = play_until_key(path.c_str());
        const int64_t returned = Clock::now().time_since_epoch().count();
        stopper.join();
        if (status != ST_OK || sent_ns == 0) {
            std::printf("stop: playback failed: %s\n", status_text(status));
            unlink(path.c_str());
            return;
        }
        latencies.push_back(static_cast<double>(returned - sent_ns) / 1e9);
    }
    unlink(path.c_str());
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    std::printf("SIGTERM to return: %d trials, mean %.1f us, median %.1f us, worst %.1f us%s\n",
                trials, sum / trials * 1e6, latencies[latencies.size() / 2] * 1e6,
                latencies.back() * 1e6, mark(latencies.back() < 0.020));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    host::clock_use_real();
    origin.clock = vpc::clock_now();
    origin.host = Clock::now();
    vpc::reset();
    // Speed 1 (13.95 ms) is shorter than a refresh (14.27 ms): its frames wait for the
    // retrace and cannot keep the pace, here as on a PC. Speed 2 is the fastest that can.
    for (int16_t speed : {5, 2}) report_intervals(speed, seconds);
    report_stop_latency(40);
    return missed ? 3 : 0;
}
