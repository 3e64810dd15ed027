// The bundled demo, made in code: a sky of cycling colour bands, ground stripes that run
// towards the viewer, a bouncing ball, a burst of static, a black frame and a fade back in.
// It is periodic, so the ring frame is one more ordinary step and the loop shows no seam.
#ifndef KARVELO_FLITOOL_DEMO_PICTURES_H
#define KARVELO_FLITOOL_DEMO_PICTURES_H

#include <cstdint>
#include <vector>

#include "picture.h"

constexpr int DEMO_FRAMES = 96;
constexpr int16_t DEMO_SPEED = 4;  // about 56 ms a frame: 96 frames in some 5.4 s

// Picture t of one pass, t from 0 to DEMO_FRAMES - 1; picture DEMO_FRAMES would be picture 0.
Picture demo_picture(int t);

#endif
