// A picture of any size fitted into the 320x200 screen as it will be seen: the screen fills a
// 4:3 display, so its pixels are taller than wide, and a source of square pixels keeps its
// shape only if it is squeezed to 5/6 of its height.
#ifndef KARVELO_FLITOOL_FIT_H
#define KARVELO_FLITOOL_FIT_H

#include <cstdint>
#include <vector>

#include "source_picture.h"

enum class FitMode {
    bars,     // the whole picture, black bars where its shape is not 4:3
    fill,     // the screen filled, the picture's overhang cropped evenly on both sides
    stretch,  // the whole picture over the whole screen, whatever its shape
};

// 320x200 RGB. A 320x200 picture is taken as a picture of this screen and comes back as it
// is; others are scaled smoothly (area averaging when shrinking, bicubic when enlarging).
std::vector<uint8_t> fit_to_screen(const SourcePicture& picture, FitMode mode);

#endif
