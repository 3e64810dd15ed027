/*
 * Writes its own test animations to a scratch folder, then takes every case through a fresh X
 * server at each screen size. For each case measure runs one player at a time and turns counters
 * read before and after a sleep into rates, and measure_case prints them and asks the Judge about
 * the targets. Karvelo's own run comes first because the later comparisons need it; if it fails,
 * the rest of that case is skipped. Misses collect in the Judge, while the return value tells
 * whether the X servers started.
 */
#include "playing.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <sys/wait.h>

#include "harness.h"
#include "proc_stats.h"
#include "x_watch.h"

namespace window_bench {

namespace {

// Karvelo's CPU as a share of ffplay's. The texts handed to judge.target spell out 0.25, 0.3, 5
// and 60 by hand, so a change to one of these limits needs the same change there.
constexpr double RATIO_TARGET = 0.25;
constexpr double STILL_TARGET = 0.3;         // % of one core
constexpr double STILL_WAKEUPS_TARGET = 5;   // a second
constexpr double EXTRA_WAKEUPS_TARGET = 10;  // a second, beyond the frames shown
constexpr double RESIDENT_TARGET_MB = 60.0;
constexpr int KEY_TRIALS = 12;

// The figures count only when ok is true; a process that ends during the measurement leaves some
// of them filled in with ok still false.
struct Run {
    bool ok = false;
    double cpu = 0;          // % of one core
    double server = 0;       // the X server's, % of one core
    double wakeups = 0;      // a second, the main thread's
    double all_wakeups = 0;  // a second, all threads'
    int threads = 0;
    double resident = 0;  // MiB
    std::string road;
};

// The process must outlast the two-second start-up and the whole measured interval. If it ends
// earlier, the waitpid that notices has already reaped it, so there is nothing left to stop.
Run measure(const std::vector<std::string>& args, const std::vector<std::string>& env, pid_t xvfb,
            double seconds) {
    Run r;
    const pid_t pid = spawn(args, env);
    // Start-up work is kept out of the CPU and wake-up figures.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    const double before = cpu_seconds(pid);
    const double server_before = cpu_seconds(xvfb);
    const Switches switches_before = switches(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu_seconds(pid) - before;
    const double server_used = cpu_seconds(xvfb) - server_before;
    const Switches switches_after = switches(pid);
    // Measured rather than taken from `seconds`, since a sleep can overrun.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // 0.5 s of CPU time over 10 s gives 5%; several busy threads can take it above 100%.
    r.cpu = 100.0 * used / wall;
    r.server = 100.0 * server_used / wall;
    r.wakeups = (switches_after.main - switches_before.main) / wall;
    r.all_wakeups = (switches_after.all - switches_before.all) / wall;
    // Thread count and road are read from the live process, so this comes before stop.
    r.threads = threads(pid);
    r.road = renderer(pid);
    if (waitpid(pid, nullptr, WNOHANG) != 0) return r;
    // The peak covers the process's whole life, start-up included, unlike the rates above.
    r.resident = stop(pid);
    r.ok = true;
    return r;
}

// Both lists get one entry per successful trial, so their common size tells how many succeeded.
struct KeyTrials {
    std::vector<double> stopped_ms, exit_ms;
};

// The file started `count` times and stopped by a key a little over a second in.
KeyTrials key_trials(const std::string& karvelo, const std::string& file,
                     const std::vector<std::string>& env, const std::string& display, int count) {
    KeyTrials t;
    // A fixed seed repeats the same delays in every run, while the delays within a run differ, so
    // that the key does not always fall at the same moment of playback.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> extra_ms(0, 300);
    for (int i = 0; i < count; ++i) {
        const pid_t pid = spawn({karvelo, file}, env);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + extra_ms(random)));
        // Set up before xdotool starts, so that it is already watching when the key arrives.
        KeyWatch watch(display, pid);
        if (!watch.ok()) {
            stop(pid);
            continue;
        }
        // No display is passed: xdotool inherits the DISPLAY that start_xvfb set.
        const pid_t tool = spawn({"xdotool", "key", "space"});
        Clock::time_point key, change, exited;
        const bool seen = watch.key_then_change(&key, &change);
        // Called even when no change was seen, so that the player is reaped or stopped before the
        // next trial.
        const bool ended = wait_exit(pid, &exited);
        waitpid(tool, nullptr, 0);
        if (!seen || !ended) continue;
        t.stopped_ms.push_back(since_ms(key, change));
        t.exit_ms.push_back(since_ms(key, exited));
    }
    return t;
}

// Components stay within 0 to 63. With turn 0, entry 200 gets red 8, green 50 and blue 55.
fli_writer::Bytes colours(int turn) {
    fli_writer::Bytes c = {0x01, 0x00, 0x00, 0x00};  // one packet, all 256 entries
    for (int i = 0; i < 256; ++i) {
        c.push_back(static_cast<uint8_t>((i + turn) & 63));
        c.push_back(static_cast<uint8_t>((i >> 2) & 63));
        c.push_back(static_cast<uint8_t>(63 - (i & 63)));
    }
    return c;
}

// Frame 1, then an empty ring frame (a one-frame file), or nothing after frame 1 (a frame
// count of 0: a still picture).
fli_writer::Bytes still_file(bool ring) {
    fli_writer::Animation anim;
    fli_writer::Bytes pixels(SCREEN_BYTES);
    // Column plus row, wrapped at 256: column 300 of row 10 gives 310, stored as 54.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 320 + i / 320);
    anim.add_frame().chunk(CHUNK_COLOR, colours(0)).chunk(CHUNK_COPY, pixels);
    if (ring) {
        anim.add_ring();
    } else {
        anim.header.frames = 0;
    }
    return anim.bytes();
}

// Speed 0: frames back to back, each a whole new picture.
fli_writer::Bytes full_screen_file() {
    fli_writer::Animation anim;
    anim.header.speed = 0;
    const int frames = 32;
    // Runs one past the count: pass 32 adds the ring frame.
    for (int f = 0; f <= frames; ++f) {
        fli_writer::Frame& frame = f == frames ? anim.add_ring() : anim.add_frame();
        if (f == 0) frame.chunk(CHUNK_COLOR, colours(0));
        fli_writer::Bytes pixels(SCREEN_BYTES);
        // Seeded by picture number, so the ring frame (32 % 32 = 0) repeats picture 0 exactly and
        // the loop closes on the first picture.
        std::mt19937 same(static_cast<unsigned>(f % frames));
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(same());
        frame.chunk(CHUNK_COPY, pixels);
    }
    anim.header.frames = frames;
    return anim.bytes();
}

// Frames a second that a file shows: one a retrace at speed 0, else its header's speed.
double frames_a_second(const std::string& path) {
    // Speed is the signed little-endian word at byte 16. A file that cannot be read leaves the
    // header zero and so counts as speed 0.
    std::ifstream in(path, std::ios::binary);
    uint8_t header[18] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const int speed = static_cast<int16_t>(header[16] | header[17] << 8);
    constexpr double REFRESH_HZ = 25175000.0 / (800 * 449);
    if (speed <= 0) return REFRESH_HZ;
    // Speed 2 gives 35.9 frames a second; speed 1 would give 71.7 and is capped at the refresh
    // rate of 70.1.
    return std::min(REFRESH_HZ, 1193182.0 / (speed * 65.0 * 256.0));
}

std::string percent(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", v);
    return text;
}

void report(const std::string& what, const std::string& who, const Run& r,
            const std::string& judgement = "") {
    // The road describes karvelo's drawing, so ffplay's line leaves it out. The temporary strings
    // behind the c_str() calls live until printf returns.
    std::printf("%s, %s CPU: %s of one core, %d thread%s, X server %s%s%s\n", what.c_str(),
                who.c_str(), percent(r.cpu).c_str(), r.threads, r.threads == 1 ? "" : "s",
                percent(r.server).c_str(), who == "ffplay" ? "" : (", " + r.road).c_str(),
                judgement.c_str());
}

void report_wakeups(const std::string& what, const std::string& who, const Run& r,
                    const std::string& judgement = "") {
    std::printf("%s, %s wake-ups: %.1f a second (all threads %.1f)%s\n", what.c_str(), who.c_str(),
                r.wakeups, r.all_wakeups, judgement.c_str());
}

// `still` selects the targets: fixed CPU and wake-up limits for a still picture, or a wake-up
// limit that follows the frame rate and a comparison with ffplay.
struct Case {
    std::string name, path;
    bool still;
};

// One file on one screen: karvelo, the older one, the key trials, ffplay.
void measure_case(const PlayingRun& run, const Case& c, const std::string& one_frame, int width,
                  int height, const Xvfb& xvfb, Judge& judge) {
    const std::string what = std::to_string(width) + "x" + std::to_string(height) + " " + c.name;
    const Run k = measure({run.karvelo, c.path}, run.env, xvfb.pid, run.seconds);
    if (!k.ok) {
        // A false verdict records a miss whatever the figures, so a player that fails cannot pass
        // by having nothing to judge.
        std::printf("%s, karvelo: ended early or did not stop%s\n", what.c_str(),
                    judge.target("to play and stop", false).c_str());
        return;
    }
    if (!run.old.empty()) {
        // The older program is shown for comparison and never judged; if its run fails, its lines
        // are left out.
        const Run o = measure({run.old, c.path}, run.env, xvfb.pid, run.seconds);
        if (o.ok) {
            report(what, "karvelo before", o);
            report_wakeups(what, "karvelo before", o);
        }
    }
    if (c.still) {
        report(what, "karvelo", k, judge.target("at most 0.3% of one core", k.cpu <= STILL_TARGET));
        report_wakeups(what, "karvelo", k,
                       judge.target("at most 5 a second", k.wakeups <= STILL_WAKEUPS_TARGET));
    } else {
        // The main thread may wake once per frame shown plus a margin: a speed 2 file reads "at
        // most 35.9 + 10 a second".
        const double shown = frames_a_second(c.path);
        char text[64];
        std::snprintf(text, sizeof text, "at most %.1f + %.0f a second", shown,
                      EXTRA_WAKEUPS_TARGET);
        report(what, "karvelo", k);
        report_wakeups(what, "karvelo", k,
                       judge.target(text, k.wakeups <= shown + EXTRA_WAKEUPS_TARGET));
    }
    // The picture of this file does not change while it plays, so a change seen after the key is
    // not just the next frame.
    if (c.path == one_frame) {
        const KeyTrials t = key_trials(run.karvelo, c.path, run.env, xvfb.display, KEY_TRIALS);
        // One failed trial is enough to drop the medians and report a miss.
        if (t.stopped_ms.size() == KEY_TRIALS) {
            std::printf(
                "%s, key to playback stopped: %d trials, median %.2f ms, worst %.2f ms; "
                "key to exit: median %.1f ms\n",
                what.c_str(), KEY_TRIALS, median(t.stopped_ms), worst(t.stopped_ms),
                median(t.exit_ms));
        } else {
            std::printf("%s, key: %zu of %d trials stopped%s\n", what.c_str(), t.stopped_ms.size(),
                        KEY_TRIALS, judge.target("every one", false).c_str());
        }
    }
    if (!c.still && run.with_ffplay) {
        // The environment stays empty because run.env is meant for karvelo alone.
        const Run f = measure(ffplay_args(width, height, c.path), {}, xvfb.pid, run.seconds);
        // The CPU check also keeps the division below from dividing by zero.
        if (f.ok && f.cpu > 0) {
            report(what, "ffplay", f);
            report_wakeups(what, "ffplay", f);
            const double ratio = k.cpu / f.cpu;
            std::printf("%s, karvelo / ffplay CPU: %.3fx%s\n", what.c_str(), ratio,
                        judge.target("at most 0.25x", ratio <= RATIO_TARGET).c_str());
            std::printf("%s, ffplay peak resident: %.1f MiB\n", what.c_str(), f.resident);
        } else {
            std::printf("%s, ffplay: did not run%s\n", what.c_str(),
                        judge.target("a peer to measure against", false).c_str());
        }
    }
    std::printf(
        "%s, karvelo peak resident: %.1f MiB%s\n", what.c_str(), k.resident,
        judge.target("under 60 MB", k.resident * 1048576.0 < RESIDENT_TARGET_MB * 1e6).c_str());
    // Shows each case's lines as soon as it is done, even when stdout is a pipe or a file.
    std::fflush(stdout);
}

}  // namespace

int playing(const PlayingRun& run, Judge& judge) {
    // Lives to the end of the function, because the files are played again at every size.
    const ScratchFolder dir;
    const std::string still = dir.write("still.fli", still_file(false));
    const std::string one_frame = dir.write("one-frame.fli", still_file(true));
    const std::string full = dir.write("full-speed0.fli", full_screen_file());

    std::vector<Case> cases = {
        Case{std::filesystem::path(run.demo).filename().string(), run.demo, false},
        Case{"full screen, speed 0", full, false}};
    if (!run.animation.empty()) {
        cases.push_back(
            Case{std::filesystem::path(run.animation).filename().string(), run.animation, false});
    }
    cases.push_back(Case{"still picture (frame count 0)", still, true});
    cases.push_back(Case{"one-frame file", one_frame, true});

    for (const auto& [width, height] : run.sizes) {
        const Xvfb xvfb = start_xvfb(width, height);
        if (xvfb.display.empty()) return 1;
        // Cases run one after another, so that the players do not compete for the processor or
        // share the X server's CPU figure.
        for (const Case& c : cases) measure_case(run, c, one_frame, width, height, xvfb, judge);
        stop_xvfb(xvfb);
    }
    return 0;
}

}  // namespace window_bench
