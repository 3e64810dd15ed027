// The picture the window tests show: every colour of a palette that uses all 64 levels of each
// DAC component, and neighbouring pixels that differ, so that a blurred or shifted picture
// cannot pass for the right one.
#ifndef KARVELO_TESTS_STILL_PICTURE_H
#define KARVELO_TESTS_STILL_PICTURE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace window_test {

struct StillPicture {
    std::vector<uint8_t> pixels;     // 320 x 200 colour indices
    std::array<uint8_t, 768> dac;    // six-bit red, green, blue
    Rgb colour(int x, int y) const;  // what the screen should show for a pixel
};

StillPicture test_picture();

// A file of one frame (a COLOR chunk and a COPY chunk) and its ring frame, empty, so that the
// picture stays.
std::vector<uint8_t> still_fli(const StillPicture& picture, uint16_t speed);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// Where a 320x200 picture shown at 4:3, centred, lands on a screen of this size.
struct Place {
    int x, y, width, height;
};
Place picture_place(int screen_width, int screen_height);

// Compares the screen with the picture at the centre of every picture pixel and checks that
// the bars around it are black; "" when it matches, else what differs first. `window` is the
// part of the screen the picture is shown in, by default all of it; `tolerance` how far each
// component of a picture pixel may be off (a screen of fewer colours than the picture's).
std::string compare_screen(const Screenshot& shot, const StillPicture& picture,
                           std::optional<Place> window = std::nullopt, int tolerance = 0);

}  // namespace window_test

#endif
