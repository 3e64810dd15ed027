// What /proc tells of a running process: CPU time, wake-ups, threads, and the renderer it
// loaded.
#pragma once

#include <sys/types.h>

#include <string>

namespace window_bench {

// Time on a CPU of all the process's threads, in seconds (the scheduler's own count, in
// nanoseconds, finer than the tick-based user and system times).
double cpu_seconds(pid_t pid);

// Voluntary context switches so far: each is a sleep a thread went into, and so a wake-up.
struct Switches {
    double main = 0;  // the main thread's (what /proc/PID/status shows)
    double all = 0;   // all threads' together
};
Switches switches(pid_t pid);

int threads(pid_t pid);

// "OpenGL road" or "software road": the renderer the player draws with, from what it has mapped
// (OpenGL brings in a GL library).
std::string renderer(pid_t pid);

}  // namespace window_bench
