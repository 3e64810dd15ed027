// The 320x200 picture made ready for a screen without a graphics card's help: VGA memory and
// the DAC to 32-bit colours, then scaled into a rectangle of any size, crisp (whole-pixel
// nearest-neighbour up to a multiple of 320x200 at least as large as the rectangle, then one
// linear step to it). Both redo only what changed: a row of the picture whose bytes or colours
// changed, and the output rows that show it. No SDL here: any 32-bit surface will do.
#ifndef KARVELO_HOST_PICTURE_SCALER_H
#define KARVELO_HOST_PICTURE_SCALER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen.h"

namespace picture {

// The screen's size (screen.h) as the hosts' arithmetic takes it.
constexpr int WIDTH = SCREEN_WIDTH;
constexpr int HEIGHT = SCREEN_HEIGHT;

// Where each 8-bit component goes in a 32-bit pixel; what is left is set to all ones.
struct PixelLayout {
    int red_shift = 16;
    int green_shift = 8;
    int blue_shift = 0;
};

// A six-bit DAC value spread over eight bits so that 63 is full brightness.
constexpr uint8_t widen(uint8_t v) {
    v &= 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// A rectangle of a screen, in its pixels.
struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the picture goes on a screen of this size: the largest 4:3 rectangle, centred, its
// sides rounded to the nearest pixel.
Place place_in(int screen_width, int screen_height);

// The DAC's 256 entries as 32-bit colours.
void dac_palette(const uint8_t* dac, const PixelLayout& layout, uint32_t* palette);

// Rows [first, end); empty when first >= end.
struct RowSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
};

// The picture in 32-bit colours, and which of its rows changed at the last update.
class PictureColours {
  public:
    PictureColours();
    // From 64,000 colour indices and a palette; returns the rows that changed since the last
    // update (all of them at the first, or after invalidate()).
    RowSpan update(const uint8_t* pixels, const uint32_t* palette);
    void invalidate() { valid_ = false; }

    const uint32_t* pixels() const { return rgb_.data(); }
    const std::array<bool, HEIGHT>& changed() const { return changed_; }

  private:
    bool valid_ = false;
    std::vector<uint8_t> indices_;  // as last converted
    std::array<uint32_t, 256> palette_{};
    std::vector<uint32_t> rgb_;
    std::array<bool, HEIGHT> changed_{};
};

class PictureScaler {
  public:
    // Tables for an output of this size (each at least 1); made again only when it changes.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Writes the output rows that show the picture's changed rows (every row after a resize)
    // to `dest`, whose rows lie `pitch` bytes apart; returns the output rows written.
    RowSpan scale(const uint32_t* picture, const std::array<bool, HEIGHT>& changed, uint8_t* dest,
                  ptrdiff_t pitch);
    // Every output row.
    void scale_all(const uint32_t* picture, uint8_t* dest, ptrdiff_t pitch);

  private:
    // One output pixel or row: a blend of two neighbouring picture pixels or rows, `weight`
    // parts in 256 of the second (0: the first alone).
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint16_t weight;
    };
    static constexpr int ROW_SLACK = 4;
    static std::vector<Tap> taps(int picture_size, int output_size);
    uint32_t* across_row(int y) {
        return across_.data() + static_cast<size_t>(y) * (width_ + ROW_SLACK);
    }
    void scale_row(const uint32_t* row, uint32_t* out) const;

    // Across, per picture pixel: how many outputs show it alone, then the weight of the one
    // blend towards the next (0: none).
    struct Run {
        uint16_t alone = 0;
        uint16_t blend = 0;
    };

    int width_ = 0;
    int height_ = 0;
    bool fresh_ = true;  // nothing written since the tables were made
    std::vector<Run> runs_;
    std::vector<Tap> rows_;
    // Each picture row scaled across, kept so that blended output rows need not redo them.
    std::vector<uint32_t> across_;
};

}  // namespace picture

#endif
