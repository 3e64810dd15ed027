// A sequence of pictures to the bytes of an FLI file: frame 1 whole, each later frame as its
// changes against the one before, and the ring frame that changes the last back into frame 1.
#ifndef KARVELO_FLITOOL_ANIMATION_H
#define KARVELO_FLITOOL_ANIMATION_H

#include <cstdint>
#include <vector>

#include "picture.h"

// `pictures` holds one pass (at least one picture); `speed` is in 1/70 s steps.
// `progress` (may be null) hears of each frame as it is encoded.
std::vector<uint8_t> encode_animation(const std::vector<Picture>& pictures, int16_t speed,
                                      void (*progress)(long done, long total, void* context),
                                      void* context);

#endif
