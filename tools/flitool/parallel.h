// Independent pieces of work spread over the machine's cores by threads of our own.
#ifndef KARVELO_FLITOOL_PARALLEL_H
#define KARVELO_FLITOOL_PARALLEL_H

#include <cstddef>
#include <functional>

// The threads parallel_for uses: one for each core the process may use, at most 16.
int worker_count();

// work(i) for each i in [0, count), on up to `workers` threads (the caller's among them),
// each i taken in increasing order by whichever thread is free. Where some i throws, those
// past it are not started, and once the rest have run the exception of the lowest i that
// threw is thrown, so that which error is reported does not depend on the timing.
void parallel_for(size_t count, const std::function<void(size_t)>& work,
                  int workers = worker_count());

// Keeps the libraries' own thread pools (libimagequant's OpenMP) to the calling thread, which
// parallel_for does for its threads: one team a frame on every core would oversubscribe the
// machine many times over, and their threads spin while they wait.
void hold_library_threads();

#endif
