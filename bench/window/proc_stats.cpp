/*
 * Turns the text under /proc/PID into numbers: per-thread figures are summed over the task folder,
 * process-wide ones come from the process's own status or maps. Nothing is kept between calls, and
 * the counters are running totals, so a span needs the difference of two readings.
 */
#include "proc_stats.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace window_bench {

namespace {

std::string proc(pid_t pid) {
    return "/proc/" + std::to_string(pid);
}

double voluntary_switches(const std::string& status_path) {
    std::ifstream in(status_path);
    std::string line;
    while (std::getline(in, line)) {
        // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line; 24 is the prefix's
        // length, and atof skips the blank after it.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atof(line.c_str() + 24);
    }
    return 0;
}

}  // namespace

double cpu_seconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    // With an error code given, a process already gone makes an empty walk and a total of 0.
    for (const auto& task : std::filesystem::directory_iterator(proc(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    return total;
}

Switches switches(pid_t pid) {
    Switches s;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc(pid) + "/task", error)) {
        s.all += voluntary_switches((task.path() / "status").string());
    }
    s.main = voluntary_switches(proc(pid) + "/status");
    return s;
}

int threads(pid_t pid) {
    std::ifstream in(proc(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

std::string renderer(pid_t pid) {
    std::ifstream in(proc(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("libGLX") != std::string::npos || line.find("_dri.so") != std::string::npos) {
            return "OpenGL road";
        }
    }
    return "software road";
}

}  // namespace window_bench
