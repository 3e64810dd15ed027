// How long each picture stays on screen, in the only terms an FLI file has: one speed for the
// whole file (in steps of 65 x 256 input clocks of the interval timer, about 13.95 ms, in
// karvelo; the format's nominal 1/70 s in other players) and, after each picture, empty frames
// that keep it there for more steps. The player shows one frame a step, empty ones included,
// and the ring frame takes frame 1's first step in the loop.
#ifndef KARVELO_FLITOOL_FRAME_TIMING_H
#define KARVELO_FLITOOL_FRAME_TIMING_H

#include <cstdint>
#include <vector>

#include "encode/speed.h"

struct FrameTiming {
    int16_t speed = 0;
    // The pictures, in order, this many times over in one pass of the file: a loop too short
    // to be a whole number of steps within 1% is one when it is played a few times over.
    int rounds = 1;
    // Of each picture of each round: 1 and its empty frames, or 0 for a picture shorter than a
    // step that was merged into the step it falls in (the picture before it holds that step).
    std::vector<int> frames;
    // The pictures (of one round) that are merged in some round.
    int merged = 0;
};

// How far the whole loop may be from the sum of the delays, as a share of it.
constexpr double LOOP_TOLERANCE = 0.01;

// The speed and frames for pictures shown `delays_ms` each (0 or more; all 0 plays the
// pictures back to back), counted in steps of `step_ms`. Of the speeds at which every picture
// is within one step of its delay and the loop within LOOP_TOLERANCE, the slowest, which needs
// the fewest empty frames; where none is, the one closest to the delays. Each picture's frames
// are chosen by rounding the time at which it ends, so that the errors do not add up along the
// loop; a picture shorter than one step whose end falls in the same step as its start is not
// shown. At most `max_frames` frames in all. Where no speed keeps a loop this short within
// LOOP_TOLERANCE, it is taken a few rounds at a time: at most MAX_ROUNDS, or more for a loop
// of a few pictures, as long as a pass holds at most MAX_ROUND_PICTURES of them.
constexpr int MAX_ROUNDS = 8;
constexpr int MAX_ROUND_PICTURES = 256;
FrameTiming timing_for_delays(const std::vector<double>& delays_ms, long max_frames = 32767,
                              double step_ms = SPEED_STEP_MS);

#endif
