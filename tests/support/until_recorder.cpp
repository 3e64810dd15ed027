/*
 * Bridges a plain callback, which carries no context, to a recorder object through the file-wide
 * pointer active. The constructor sets it, each ask reaches the object through trampoline, and the
 * destructor clears it, so the recorder must outlive playback.
 */
#include "until_recorder.h"

#include <cassert>

#include "hardware.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_vga.h"

namespace testing_pc {
namespace {

UntilRecorder* active = nullptr;

}  // namespace

UntilRecorder::UntilRecorder(std::function<bool(int16_t, int16_t)> go_on)
    : go_on_(std::move(go_on)) {
    assert(active == nullptr);
    active = this;
}

UntilRecorder::~UntilRecorder() {
    active = nullptr;
}

UntilFn UntilRecorder::callback() const {
    return &UntilRecorder::trampoline;
}

int16_t UntilRecorder::trampoline(int16_t shown, int16_t frames, int16_t passes) {
    UntilRecorder& r = *active;
    ++r.total_;
    if (r.asks_.empty() || r.asks_.back().shown != shown || r.asks_.back().frames != frames ||
        r.asks_.back().passes != passes) {
        // Clock and pixel are sampled before the poll below lets time pass; count starts at 0
        // because this ask is added after the branch.
        r.asks_.push_back(Ask{shown, frames, passes, vpc::clock_now(), vpc::last_tick_count_read(),
                              0, vpc_video_memory[0]});
    }
    ++r.asks_.back().count;
    // The player's own poll, so that time passes as it does under stop_on_key.
    key_pending();
    return r.go_on_(shown, passes) ? 1 : 0;
}

std::function<bool(int16_t, int16_t)> until_shown(int16_t last_shown) {
    // Tests equality only, so a jump past last_shown would not stop playback.
    return [last_shown](int16_t shown, int16_t) { return shown != last_shown; };
}

int32_t fine_reading_at(uint64_t clock) {
    const uint64_t ticks = (clock / vpc::CLOCKS_PER_TICK) % vpc::TICKS_PER_DAY;
    const uint32_t since_tick = static_cast<uint32_t>(clock % vpc::CLOCKS_PER_TICK);
    // The counter runs down: 1 to 256 clocks into a tick give a low byte of 1, 257 give 2.
    const uint32_t count = since_tick == 0 ? 0 : 65536 - since_tick;  // 0 stands for 65,536
    const uint32_t high = (count >> 8) & 0xFF;
    return static_cast<int32_t>(((ticks & 0xFFFFFF) << 8) | ((256 - high) & 0xFF));
}

}  // namespace testing_pc
