// The orientation a camera records in a JPEG file's Exif block: how the stored picture is to
// be turned and mirrored to be seen the right way up. Phones store a portrait photo as a
// landscape one and say so here.
#ifndef KARVELO_FLITOOL_EXIF_ORIENTATION_H
#define KARVELO_FLITOOL_EXIF_ORIENTATION_H

#include <cstddef>
#include <cstdint>

#include "read/source_picture.h"

// Exif's numbers, as where the stored picture's first row and first column are seen.
enum class Orientation : uint8_t {
    normal = 1,
    mirrored = 2,     // first column on the right
    upside_down = 3,  // turned half a turn
    upside_down_mirrored = 4,
    transposed = 5,    // first row on the left, first column at the top
    turned_right = 6,  // to be turned a quarter turn clockwise
    transverse = 7,    // first row on the right, first column at the bottom
    turned_left = 8,   // to be turned a quarter turn anticlockwise
};

// The orientation in the first Exif block of the JPEG file's header; normal where there is
// none, or where it cannot be read or holds a value out of range. Reads nothing outside the
// bytes given, whatever they hold.
Orientation jpeg_orientation(const uint8_t* data, size_t size);

// The RGB picture as it is meant to be seen (width and height swap for a quarter turn).
void orient(SourcePicture& picture, Orientation orientation);

#endif
