// The real clock on Linux: CLOCK_MONOTONIC, and sleeps that end on time or as soon as a key,
// a window event or a signal comes.
#include "host_clock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "linux_input_wait.h"
#include "vpc_signals.h"

namespace linux_host {
namespace {

// Without a connection to wait on, a sleep lasts this long at most, so that the window's
// events are still looked at soon enough.
constexpr uint64_t LOOK_OFTEN_NS = 10000000;
// A core that has idled for tens of milliseconds takes 50-250 us to wake: the sleep ends this
// much early and the rest is waited out on the clock, so that a picture goes out some tens
// of microseconds after its retrace, for at most this much processor time a sleep.
constexpr uint64_t FINISH_NS = 120000;

struct Waits {
    int signal_pipe[2] = {-1, -1};
    // The sleep's end, on a timer of its own: poll's own timeout is given a slack of a
    // thousandth of its length (five times that for a niced process), tens to hundreds of
    // microseconds, whatever the thread's own timer slack.
    int timer = -1;
    InputWait kind = InputWait::NONE;
    int fd = -1;
    bool (*pending)() = nullptr;
    bool came = false;
};

Waits& waits() {
    static Waits w;
    return w;
}

timespec to_timespec(uint64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

}  // namespace

void wait_for_input_on(InputWait kind, int fd, bool (*pending)()) {
    Waits& w = waits();
    w.kind = kind == InputWait::FD && fd < 0 ? InputWait::LOOK_OFTEN : kind;
    w.fd = w.kind == InputWait::FD ? fd : -1;
    w.pending = w.kind == InputWait::FD ? pending : nullptr;
    w.came = false;
}

bool input_came() {
    Waits& w = waits();
    const bool came = w.came;
    w.came = false;
    return came;
}

}  // namespace linux_host

// The real clock (host_clock.h), on this host's waits.
namespace host {

using linux_host::FINISH_NS;
using linux_host::InputWait;
using linux_host::LOOK_OFTEN_NS;
using linux_host::to_timespec;
using linux_host::Waits;
using linux_host::waits;

// The program's time may run up to a second ahead of the host's: a frame's due time, the
// retrace after it and the picture after that then come in one wake-up, the picture's, and
// frames that change nothing on screen cost about two wake-ups a second. Nothing a person
// sees goes out ahead of its time (a picture waits for its retrace on the host's clock), and
// a key or a signal ends every sleep at once, the wait for a picture's moment included, so
// the lead costs a key nothing.
const uint64_t REAL_LEAD_NS = 1000000000;
// Only a backstop: input ends a sleep by itself.
const uint64_t REAL_IDLE_SLICE_NS = 1000000000;

void real_clock_start() {
    // Sleeps end within a few microseconds of their time, not the default 50.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Waits& w = waits();
    if (w.signal_pipe[0] < 0 && pipe2(w.signal_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        vpc::signals_wake(w.signal_pipe[1]);
    }
    if (w.timer < 0) w.timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

uint64_t real_clock_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t real_time_of_day_ns() {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local;
    time_t secs = wall.tv_sec;
    localtime_r(&secs, &local);
    return (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1000000000u +
           static_cast<uint64_t>(wall.tv_nsec);
}

void real_sleep_until_ns(uint64_t wake_ns) {
    Waits& w = waits();
    const uint64_t now = real_clock_ns();
    if (wake_ns <= now) return;
    if (w.pending != nullptr && w.pending()) {
        w.came = true;
        return;
    }
    uint64_t wait_ns = wake_ns - now;
    bool finish = true;
    if (w.kind == InputWait::LOOK_OFTEN && wait_ns > LOOK_OFTEN_NS) {
        wait_ns = LOOK_OFTEN_NS;
        finish = false;
    }
    if (finish) {
        if (wait_ns <= FINISH_NS) {
            while (real_clock_ns() < wake_ns) {
            }
            return;
        }
        wait_ns -= FINISH_NS;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (w.signal_pipe[0] >= 0) fds[count++] = pollfd{w.signal_pipe[0], POLLIN, 0};
    if (w.kind == InputWait::FD) fds[count++] = pollfd{w.fd, POLLIN, 0};
    const timespec timeout = to_timespec(wait_ns);
    int ready;
    const itimerspec at = {timespec{0, 0}, to_timespec(now + wait_ns)};
    if (w.timer >= 0 && timerfd_settime(w.timer, TFD_TIMER_ABSTIME, &at, nullptr) == 0) {
        fds[count] = pollfd{w.timer, POLLIN, 0};
        // A signal that comes while the sleep is being set up leaves its byte in the pipe,
        // and one that comes to this thread during it interrupts it: either way it ends at
        // once.
        ready = ppoll(fds, count + 1, nullptr, nullptr);
        if (ready > 0 && fds[count].revents != 0) {
            uint64_t expirations;
            [[maybe_unused]] const ssize_t got = read(w.timer, &expirations, sizeof expirations);
            --ready;
        }
    } else {
        ready = ppoll(fds, count, &timeout, nullptr);
    }
    if (ready == 0) {
        while (finish && real_clock_ns() < wake_ns) {
        }
        return;
    }
    // Ended by a signal, by its handler's byte or by the handler interrupting the wait:
    // the byte is used up either way, so that the next sleep is not ended by it.
    if (w.signal_pipe[0] >= 0) {
        char bytes[64];
        while (read(w.signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    if (ready > 0 && w.kind == InputWait::FD && fds[count - 1].revents != 0) w.came = true;
}

}  // namespace host
