#include "platform.h"
#include "hardware.h"
#include "player.h"

namespace {

// A reading that falls this far below the previous one is the day's tick count starting
// again at midnight, not the clock's usual lag of up to one tick.
const FineTime HALF_DAY = FINE_UNITS_PER_DAY / 2;

struct Pacing {
    FineTime last;      // when the last wait ended
    FineTime interval;  // fine-clock units from one wait's end to the next
};

// Asks `until` and reads the clock until `target` is reached; false when `until` says stop.
// Across midnight the clock restarts near 0: the pending times move back by a day with it,
// so a wait that straddles midnight still ends near its due time.
bool wait_for(Pacing* pacing, FineTime target, UntilFn until, int16_t shown, int16_t frames,
              int16_t passes) {
    fine_wait_hint(target);
    FineTime now;
    do {
        if (!until(shown, frames, passes)) return false;
        now = fine_clock();
        if (now < pacing->last - HALF_DAY) {
            pacing->last -= FINE_UNITS_PER_DAY;
            target -= FINE_UNITS_PER_DAY;
        }
    } while (now < target);
    pacing->last = now;
    return true;
}

}  // namespace

StatusCode play_animation(const char* path, int16_t speed, UntilFn until) {
    uint16_t passes = 0;
    fine_timer_setup();

    AnimHeader header;
    const int16_t opened = open_animation(path, &header);
    if (opened < 0) return opened;
    const uint16_t handle = static_cast<uint16_t>(opened);
    const int16_t frames = header.frames;

    uint16_t shown = 0;
    if (!until(0, frames, 0)) {
        file_close(handle);
        return ST_OK;
    }

    StatusCode status = read_next_frame(handle);
    if (status < 0) {
        file_close(handle);
        return status;
    }
    const int32_t second_frame = file_tell(handle);

    Pacing pacing;
    pacing.last = fine_clock();
    if (speed < 0) speed = header.speed;
    // Held in 32 bits: a slow animation (over 504 steps) stays slow instead of wrapping
    // round to a short or negative interval. Negative speeds play back to back.
    pacing.interval = static_cast<FineTime>(speed) * FINE_UNITS_PER_SPEED_STEP;

    if (frames <= 0) {
        // A pass without frames: keep frame 1 on screen and stay stoppable, without
        // seeking or counting passes for ever.
        while (until(static_cast<int16_t>(shown), frames, static_cast<int16_t>(passes))) {
        }
        file_close(handle);
        return status;
    }

    for (;;) {
        file_seek(handle, second_frame, SEEK_FROM_START);
        for (int16_t index = 0; index < frames; ++index) {
            ++shown;
            const FineTime target = pacing.last + pacing.interval;
            if (!wait_for(&pacing, target, until, static_cast<int16_t>(shown), frames,
                          static_cast<int16_t>(passes))) {
                file_close(handle);
                return status;
            }
            status = read_next_frame(handle);
            if (status < 0) {
                file_close(handle);
                return status;
            }
        }
        ++passes;
    }
}
