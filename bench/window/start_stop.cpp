/*
 * Times whole runs of a player from outside, by polling one screen pixel and listening for one key
 * press. For each size, once bare and once under openbox, a fresh Xvfb is started, karvelo and
 * ffplay play the same one-colour file in turn, and the missing-file runs follow on the same
 * display. Each trial either adds one value to all three lists of its Trials or raises its failed
 * count. Results go to stdout, and karvelo's alone are put to the Judge.
 */
#include "start_stop.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "harness.h"
#include "x_watch.h"

namespace window_bench {

namespace {

constexpr double LAUNCH_TARGET_MS = 120;
constexpr double BACK_TARGET_MS = 30;

// DAC entry 1 at (63, 0, 63): magenta, which neither Xvfb's root nor a window manager shows.
bool is_picture(unsigned long pixel) {
    // Takes the pixel as 0xRRGGBB: 0xFF00FF splits into 255, 0, 255 and passes, while black, which
    // Screen::middle() also gives when the read fails, does not.
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    // ffplay's own colour conversion may round a little.
    return r >= 232 && g <= 24 && b >= 232;
}

fli_writer::Bytes solid_file() {
    fli_writer::Animation anim;
    // The leading 0x01, 0x00 is the packet count, a little-endian word. The entry it sets, 1, is
    // the value of every pixel in the COPY chunk below.
    fli_writer::Bytes colour = {0x01, 0x00, 0x01, 0x01, 63, 0, 63};  // skip 1, one entry
    fli_writer::Bytes pixels(SCREEN_BYTES, 1);
    anim.add_frame().chunk(CHUNK_COLOR, colour).chunk(CHUNK_COPY, pixels);
    anim.add_ring();
    return anim.bytes();
}

// The three lists stay the same length, since a trial adds to them together and after its last
// check; report() relies on this when it takes the count from launch_ms.
struct Trials {
    std::vector<double> launch_ms, back_ms, exit_ms;
    int failed = 0;
};

void one_trial(const std::vector<std::string>& args, const std::string& display, Trials& t) {
    // Connected before the launch is timed, so that opening the display is no part of launch_ms.
    Screen screen(display);
    if (!screen.ok()) {
        ++t.failed;
        return;
    }
    const auto launched = Clock::now();
    const pid_t pid = spawn(args);
    // The middle pixel, read about every half millisecond: a round trip to the server each.
    const auto poll_until = [&](bool want_picture, Clock::time_point* when) {
        // Each call has its own 5 s limit; on a timeout *when is left unset, so the caller must
        // look at the result before using the time.
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < limit) {
            if (is_picture(screen.middle()) == want_picture) {
                *when = Clock::now();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    };
    Clock::time_point shown, key, back;
    bool ok = poll_until(true, &shown);
    Window w = 0;
    if (ok) {
        // This pause falls outside all three figures: the launch time ended at `shown`, and the
        // other two start at `key`.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        w = screen.window_of(pid);
        ok = w != 0;
    }
    if (ok) {
        // Must come before xdotool is spawned: the server reports a press just to clients that
        // have already selected it, so a later call could miss the key.
        screen.watch_keys(w);
        const pid_t tool = spawn({"xdotool", "key", "Escape"});
        const auto limit = Clock::now() + std::chrono::seconds(5);
        bool pressed = false;
        while (!pressed && Clock::now() < limit) {
            pressed = screen.key_seen(&key);
            if (!pressed) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The pixel is polled again once the key has been seen, so `back` is never earlier than
        // `key`. If no press came, the second wait is skipped.
        ok = pressed && poll_until(false, &back);
        waitpid(tool, nullptr, 0);
    }
    Clock::time_point exited;
    // Reached after a failed step too, so the player is waited for whatever went wrong before, and
    // a trial whose exit fails adds no times.
    if (!wait_exit(pid, &exited)) ok = false;
    if (!ok) {
        ++t.failed;
        return;
    }
    t.launch_ms.push_back(since_ms(launched, shown));
    t.back_ms.push_back(since_ms(key, back));
    t.exit_ms.push_back(since_ms(key, exited));
}

void report(const std::string& what, const Trials& t, bool karvelo, Judge& judge) {
    const size_t n = t.launch_ms.size();
    // Without a finished trial there is no median to take, so the failure is reported here and the
    // rest skipped.
    if (n == 0) {
        std::printf("%s: no trial ended well (%d failed)%s\n", what.c_str(), t.failed,
                    karvelo ? judge.target("every one", false).c_str() : "");
        return;
    }
    const double launch = median(t.launch_ms);
    const double back = median(t.back_ms);
    // The target is held against the median; the worst trial is printed but not judged. For ffplay
    // the conditional gives an empty string and judge.target() is not called at all.
    std::printf("%s, launch to first picture: median %.1f ms, worst %.1f ms, %zu trials%s\n",
                what.c_str(), launch, worst(t.launch_ms), n,
                karvelo ? judge.target("within 120 ms", launch <= LAUNCH_TARGET_MS).c_str() : "");
    std::printf("%s, key to screen back: median %.1f ms, worst %.1f ms, %zu trials%s\n",
                what.c_str(), back, worst(t.back_ms), n,
                karvelo ? judge.target("within 30 ms", back <= BACK_TARGET_MS).c_str() : "");
    std::printf("%s, key to exit: median %.1f ms, worst %.1f ms, %zu trials\n", what.c_str(),
                median(t.exit_ms), worst(t.exit_ms), n);
    if (t.failed > 0) {
        std::printf("%s: %d trials did not end well%s\n", what.c_str(), t.failed,
                    karvelo ? judge.target("none", false).c_str() : "");
    }
}

// A file that cannot be played: how long the program runs, and how many windows it maps (an
// X client watching the root for windows made and mapped), which should be none.
void failing_file(const std::string& karvelo, const std::string& path, const std::string& display,
                  int trials, const std::string& where, Judge& judge) {
    std::vector<double> run_ms;
    int maps = 0;
    for (int i = 0; i < trials; ++i) {
        // A new watch for each run, opened before the program starts, so that windows from an
        // earlier run are not counted again.
        MapWatch watch(display);
        if (!watch.ok()) return;
        const auto started = Clock::now();
        const pid_t pid = spawn({karvelo, path});
        waitpid(pid, nullptr, 0);
        run_ms.push_back(since_ms(started, Clock::now()));
        // Read after the program has ended, when its requests to map windows have been made; the
        // run time is already taken, so this round trip does not lengthen it.
        maps += watch.mapped_since();
    }
    std::printf(
        "%s, karvelo with a missing file: run median %.1f ms, worst %.1f ms, %d windows "
        "mapped in %d runs%s\n",
        where.c_str(), median(run_ms), worst(run_ms), maps, trials,
        judge.target("none mapped", maps == 0).c_str());
}

}  // namespace

int start_stop(const std::string& karvelo, const std::vector<std::pair<int, int>>& sizes,
               int trials, Judge& judge) {
    const ScratchFolder dir;
    const std::string solid = dir.write("solid.fli", solid_file());
    int status = 0;
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const bool wm : {false, true}) {
            const Xvfb xvfb = start_xvfb(width, height);
            if (xvfb.display.empty()) {
                status = 1;
                // Leaves the loop over window managers, not the one over sizes: the next size is
                // still tried, and status stays 1 to the end.
                break;
            }
            const pid_t openbox = wm ? start_openbox(xvfb.display) : -1;
            if (wm && openbox < 0) {
                std::printf("%s, openbox: did not start (scripts/install-deps bench)%s\n",
                            size.c_str(),
                            judge.target("a window manager to measure under", false).c_str());
                stop_xvfb(xvfb);
                continue;
            }
            const std::vector<std::string> ffplay = ffplay_args(width, height, solid);
            Trials k, f;
            // Taken in turns, so that a change in the machine's load falls on both alike.
            for (int i = 0; i < trials; ++i) {
                one_trial({karvelo, solid}, xvfb.display, k);
                one_trial(ffplay, xvfb.display, f);
            }
            const std::string where = size + (wm ? ", openbox" : ", no window manager");
            report(where + ", karvelo", k, true, judge);
            report(where + ", ffplay", f, false, judge);
            // missing.fli is never written to the scratch folder, which is what makes this the
            // failing case.
            failing_file(karvelo, dir.path("missing.fli"), xvfb.display, trials, where, judge);
            std::fflush(stdout);
            // openbox is -1 in the round without a window manager; when there is one, it is
            // stopped before the server it is connected to.
            if (openbox > 0) stop(openbox);
            stop_xvfb(xvfb);
        }
    }
    return status;
}

}  // namespace window_bench
