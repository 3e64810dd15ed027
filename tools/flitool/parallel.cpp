#include "parallel.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int worker_count() {
    // The cores this process may run on (taskset, a container's share), not all there are.
    cpu_set_t cores;
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0
                          ? CPU_COUNT(&cores)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(count, 1, 16);
}

void hold_library_threads() {
    // OpenMP's own call, looked up rather than linked: libimagequant brings the runtime in,
    // and a build of it without OpenMP leaves nothing to hold.
    using SetThreads = void (*)(int);
    static const auto set_threads =
        reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_threads) set_threads(1);
}

void parallel_for(size_t count, const std::function<void(size_t)>& work, int workers) {
    std::atomic<size_t> next{0};
    std::mutex failure_lock;
    std::atomic<size_t> failed_at{count};
    std::exception_ptr failure;
    auto run = [&] {
        hold_library_threads();
        for (size_t i; (i = next++) < count;) {
            if (i > failed_at) continue;  // its outcome would be thrown away
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (i < failed_at) {
                    failed_at = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    const size_t threads_wanted = std::min(count, static_cast<size_t>(std::max(workers, 1)));
    std::vector<std::thread> threads;
    try {
        for (size_t t = 1; t < threads_wanted; ++t) threads.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
    }
    run();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}
