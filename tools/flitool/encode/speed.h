// The header's speed in karvelo's steps: 65 x 256 input clocks of the 1,193,182 Hz interval
// timer, about 13.95 ms (the format's nominal 1/70 s).
#ifndef KARVELO_FLITOOL_SPEED_H
#define KARVELO_FLITOOL_SPEED_H

#include <cmath>
#include <cstdint>

constexpr double SPEED_STEP_MS = 65.0 * 256 * 1000 / 1193182;
// The step the format names and other FLI players keep.
constexpr double NOMINAL_STEP_MS = 1000.0 / 70;

// The nearest step to `ms` a frame, at least one and at most 32767.
inline int16_t speed_for_ms(double ms) {
    const double steps = std::round(ms / SPEED_STEP_MS);
    return static_cast<int16_t>(steps < 1 ? 1 : steps > 32767 ? 32767 : steps);
}

#endif
