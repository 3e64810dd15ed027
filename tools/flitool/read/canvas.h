// The canvas that the frames of a GIF or an animated PNG are composed on, as browsers show
// them: each frame drawn into its rectangle, shown, then disposed of (left, cleared to
// transparent, or the rectangle put back as it was). Colours are kept premultiplied by their
// alpha, which is the canvas over black; over another background the shown picture is worked
// out for the rectangle each frame changed. When the pictures are wanted fitted, only that
// rectangle is fitted again, so that no work is done for the whole canvas a frame.
#ifndef KARVELO_FLITOOL_CANVAS_H
#define KARVELO_FLITOOL_CANVAS_H

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "read/source_picture.h"

class CanvasFitter;

// A frame's rectangle, clipped to the canvas by the caller.
struct CanvasRect {
    long left = 0, top = 0, width = 0, height = 0;
};

enum class Disposal { keep, clear, restore };

// What the frames of one animation cost in all, checked before any of them is decoded: the
// canvas (at most MAX_SOURCE_PIXELS) and the frames' pixels (at most MAX_ANIMATION_PIXELS).
// Throws ToolError naming `kind` ("GIF", "animated PNG") and what to do; otherwise reserves the
// memory reading takes (reserve_decoding).
void check_animation_budget(const char* kind, long width, long height,
                            const std::vector<long long>& frame_pixels, const ReadOptions& options);

class AnimationCanvas {
  public:
    // Transparent black at first.
    AnimationCanvas(long width, long height, const ReadOptions& options);
    ~AnimationCanvas();  // waits for a fitting thread
    AnimationCanvas(const AnimationCanvas&) = delete;
    AnimationCanvas& operator=(const AnimationCanvas&) = delete;

    long width() const { return width_; }
    long height() const { return height_; }
    // Row y from column x: red, green, blue premultiplied, and alpha.
    uint8_t* colour_at(long x, long y) {
        return &rgb_[3 * (size_t(y) * size_t(width_) + size_t(x))];
    }
    uint8_t* alpha_at(long x, long y) { return &alpha_[size_t(y) * size_t(width_) + size_t(x)]; }

    // A frame is to be drawn in `rect`; what `disposal` puts back afterwards is kept now.
    void begin(const CanvasRect& rect, Disposal disposal);
    // The frame's rows above canvas row y are drawn and stay as they are: a large frame drawn
    // top to bottom is fitted on another thread as it is drawn. May be left uncalled.
    void drawn_to(long y);
    // A pixel the frame drew is not fully opaque.
    void saw_transparency() { transparent_ = true; }
    // The frame as drawn, to the sink with its delay: fitted, or the whole canvas.
    void show(int delay_ms, const PictureSink& sink);
    // The frame's rectangle disposed of as begin was told.
    void dispose();
    // Some pixel that a shown frame changed was not fully opaque.
    bool showed_transparency() const { return transparent_; }

  private:
    void refresh(bool after_drawing);
    void fit_while_drawn();
    void finish_fitting();

    long width_, height_;
    std::array<uint8_t, 3> background_;
    bool plain_ = true;  // over black: the premultiplied colours are what is shown
    std::vector<uint8_t> rgb_, alpha_, shown_;
    std::vector<uint8_t> saved_rgb_, saved_alpha_;
    std::unique_ptr<CanvasFitter> fitter_;
    CanvasRect rect_;
    Disposal disposal_ = Disposal::keep;
    bool transparent_ = false;

    // The fitting of a large frame while it is drawn.
    std::thread fitting_;
    std::mutex drawn_lock_;
    std::condition_variable drawn_more_;
    long drawn_ = 0;
    long handed_ = 0;  // the row drawn_to last told the fitting thread of
    bool all_drawn_ = false;
};

#endif
