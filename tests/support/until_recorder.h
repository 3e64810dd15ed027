// An until-callback for play_animation that records what the player asked and when, and
// decides from a rule of the test's whether to go on. One recorder at a time.
#ifndef KARVELO_TESTS_UNTIL_RECORDER_H
#define KARVELO_TESTS_UNTIL_RECORDER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "player.h"

namespace testing_pc {

// Every run of asks with the same three arguments, as one entry.
struct Ask {
    int16_t shown;
    int16_t frames;
    int16_t passes;
    uint64_t first_clock;  // virtual clock at the first ask of the run
    // When the player last read the fine clock before the run: for shown == k + 1, where the
    // wait for frame k ended; for shown == 1, the reading taken after frame 1 was drawn.
    uint64_t read_before;
    uint32_t count;       // asks in the run
    uint8_t first_pixel;  // video memory's first byte at the first ask
};

class UntilRecorder {
  public:
    // `go_on` sees each ask's arguments; false stops playback.
    explicit UntilRecorder(std::function<bool(int16_t shown, int16_t passes)> go_on);
    ~UntilRecorder();

    UntilFn callback() const;
    const std::vector<Ask>& asks() const { return asks_; }
    uint64_t total_asks() const { return total_; }

  private:
    static int16_t trampoline(int16_t shown, int16_t frames, int16_t passes);

    std::function<bool(int16_t, int16_t)> go_on_;
    std::vector<Ask> asks_;
    uint64_t total_ = 0;
};

// Stops when `shown` first reaches `last_shown`.
std::function<bool(int16_t, int16_t)> until_shown(int16_t last_shown);

// The reading fine_clock gives at a virtual clock, channel 0 in mode 2.
int32_t fine_reading_at(uint64_t clock);

}  // namespace testing_pc

#endif
