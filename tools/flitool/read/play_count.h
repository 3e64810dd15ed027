// How many times a GIF or an animated PNG says it plays, for the warning that an FLI file,
// which loops until a key is pressed, loses it.
#ifndef KARVELO_FLITOOL_PLAY_COUNT_H
#define KARVELO_FLITOOL_PLAY_COUNT_H

#include <cstddef>
#include <cstdint>
#include <string>

// The warning for a GIF or APNG of more than one frame that plays a number of times and then
// stops; "" for one that loops for ever, a still, or any other file.
std::string play_count_warning(const uint8_t* data, size_t size);

#endif
