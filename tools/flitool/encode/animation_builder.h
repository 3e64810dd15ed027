// From pictures of any source to the bytes of an FLI file: each picture fitted to the screen,
// its colours reduced where it has more than 256, pictures shown longer than one step
// (GIF delays) repeated as empty frames, then everything encoded at the speed the user, the
// pictures' delays or the speed that exported frames carry give.
#ifndef KARVELO_FLITOOL_ANIMATION_BUILDER_H
#define KARVELO_FLITOOL_ANIMATION_BUILDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encode/speed.h"
#include "fit/fit.h"
#include "fit/quantise.h"
#include "read/source_picture.h"

struct BuildOptions {
    std::optional<int16_t> speed;    // given by the user: the pictures' own delays are not used
    std::optional<double> delay_ms;  // --fps or --delay: every picture shown this long
    double step_ms = SPEED_STEP_MS;  // the clock the speed counts in: karvelo's or nominal
    FitMode fit = FitMode::bars;
    FitStyle style;         // the filter, and the colour of the bars and of transparency
    ColourOptions colours;  // how many colours, a fixed palette, the dither
};

class AnimationBuilder {
  public:
    explicit AnimationBuilder(BuildOptions options) : options_(options) {}

    // A picture as a frame: a 320x200 picture that is paletted, or has at most 256 VGA
    // colours, is kept pixel for pixel; any other is fitted and waits for its colours to be
    // reduced.
    struct Frame {
        SourcePicture picture;  // 320x200
        bool reduce = false;    // its colours still to be reduced
        bool same = false;      // the picture before it again; only its delay is kept
    };
    // May be called from several threads at once. With `before` (the latest frame of the same
    // file that is not `same`), a frame that shows what it shows comes back as `same`, so that
    // a long animation of small changes the screen cannot show holds one picture.
    Frame prepare(SourcePicture&& picture, const Frame* before = nullptr) const;
    // Frames in the order they are shown. Throws ToolError past 32767 frames.
    void add(Frame&& frame);
    void add(SourcePicture&& picture) { add(prepare(std::move(picture))); }
    size_t size() const { return frames_.size(); }

    // `default_speed` where neither the user nor the pictures say. Throws ToolError.
    std::vector<uint8_t> encode(int16_t default_speed);

  private:
    void reduce_colours();
    // The speed, and of each picture the frames it holds (its repeats).
    int16_t choose_timing(int16_t default_speed, std::vector<int>* repeats) const;
    // A source that never changes: one frame that lasts as long as all of it.
    bool unchanging() const;

    BuildOptions options_;
    std::vector<Frame> frames_;
    std::vector<int> delays_ms_;  // -1 where the picture had none
    std::vector<int> speeds_;     // an exported frame's speed; -1 for other pictures
};

#endif
