// A sequence of pictures to the bytes of an FLI file: frame 1 whole, each later frame as its
// changes against the one before, and the ring frame that changes the last back into frame 1.
#ifndef KARVELO_FLITOOL_ANIMATION_H
#define KARVELO_FLITOOL_ANIMATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.h"
#include "progress.h"

// `pictures` holds one pass (at least one picture); `speed` is in steps (karvelo: 13.95 ms).
// `progress` (may be null) hears of each frame as it is encoded. With `shown`, the pass is
// pictures[shown[0]], pictures[shown[1]], ...: a picture named twice in a row is an empty
// frame, so that a picture kept on screen for many steps is held once in memory.
std::vector<uint8_t> encode_animation(const std::vector<Picture>& pictures, int16_t speed,
                                      const ProgressCallback& progress = {},
                                      const std::vector<size_t>* shown = nullptr);

#endif
