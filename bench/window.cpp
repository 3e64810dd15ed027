// What karvelo costs in a real full-screen window on a private Xvfb (no graphics card: its
// OpenGL is Mesa's software rasteriser), beside ffplay in the same run: two benchmarks, one
// program.
//
//   bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] [--env NAME=VALUE]...
//                [--animation FILE.fli] [--old OLD_KARVELO] KARVELO DEMO
//   bench_window --start-stop [--trials N] [--size WxH]... [--no-targets] KARVELO
//
// The first (window/playing.h) measures CPU, wake-ups and memory while files play, N seconds
// each (default 10), at each size (1920x1080 and 3840x2160 unless --size is given), and the
// time a key takes to stop playback; --old puts an older karvelo's figures beside it.
// --start-stop (window/start_stop.h) measures launch to first picture and key to screen back,
// N trials each (default 9), at each size (1920x1080 unless --size is given).
//
// A figure that misses its target ends in "MISS" and the program exits with status 3;
// --no-targets judges nothing. --env sets a variable for karvelo alone (SDL_RENDER_DRIVER=opengl
// measures the OpenGL road); the road taken is read from the libraries the process has mapped.
// The stage both run on is in window/harness.h, their X clients in window/x_watch.h and what
// they read of /proc in window/proc_stats.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "window/figures.h"
#include "window/playing.h"
#include "window/start_stop.h"

int main(int argc, char** argv) {
    window_bench::PlayingRun run;
    bool judging = true;
    bool start_stop_only = false;
    int trials = 9;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            run.seconds = std::atof(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2) run.sizes.emplace_back(w, h);
        } else if (a == "--no-targets") {
            judging = false;
        } else if (a == "--no-ffplay") {
            run.with_ffplay = false;
        } else if (a == "--start-stop") {
            start_stop_only = true;
        } else if (a == "--trials" && i + 1 < argc) {
            trials = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--env" && i + 1 < argc) {
            run.env.push_back(argv[++i]);
        } else if (a == "--animation" && i + 1 < argc) {
            run.animation = argv[++i];
        } else if (a == "--old" && i + 1 < argc) {
            run.old = argv[++i];
        } else {
            positional.push_back(a);
        }
    }
    window_bench::Judge judge(judging);
    int status = 0;
    if (start_stop_only && positional.size() == 1) {
        if (run.sizes.empty()) run.sizes = {{1920, 1080}};
        status = window_bench::start_stop(positional[0], run.sizes, trials, judge);
    } else if (positional.size() == 2) {
        if (run.sizes.empty()) run.sizes = {{1920, 1080}, {3840, 2160}};
        run.karvelo = positional[0];
        run.demo = positional[1];
        status = window_bench::playing(run, judge);
    } else {
        std::fprintf(
            stderr,
            "usage: bench_window [--seconds N] [--size WxH]... [--no-ffplay] [--no-targets] "
            "[--env NAME=VALUE]... [--animation FILE.fli] [--old OLD_KARVELO] KARVELO "
            "DEMO.fli\n"
            "       bench_window --start-stop [--trials N] [--size WxH]... [--no-targets] "
            "KARVELO\n");
        return 2;
    }
    if (status != 0) return status;
    return judge.missed() ? 3 : 0;
}
