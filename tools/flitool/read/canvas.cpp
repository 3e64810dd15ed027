/*
 * Holds the canvas an animation is drawn on, as premultiplied colour and separate alpha, and hands
 * on the picture after each frame. For each frame the caller runs begin(), draws rows and reports
 * them with drawn_to(), then calls show() and dispose(). A large frame over black is fitted to the
 * screen by a second thread while it is drawn. drawn_lock_ guards how far the drawing has come,
 * and the thread is joined before its fit is used.
 */
#include "read/canvas.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "fit/fit.h"
#include "picture.h"
#include "tool_error.h"

namespace {

// Rounds to the nearest million: 1499999 gives 1 and 1500000 gives 2.
std::string millions(long long pixels) {
    return std::to_string((pixels + 500000) / 1000000) + " million";
}

}  // namespace

void check_animation_budget(const char* kind, long width, long height,
                            const std::vector<long long>& frame_pixels,
                            const ReadOptions& options) {
    const std::string what =
        std::string(std::strchr("aeiou", kind[0]) ? "an " : "a ") + kind + " screen";
    if (width <= 0 || height <= 0)
        throw ToolError(what + " of " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels, which shows nothing; the file is damaged: save it again from "
                        "the program that made it");
    check_source_size(width, height, what.c_str());
    // The work is the sum of the frames' own rectangles, so many small changes on a large canvas
    // cost little.
    long long work = 0, largest = 0;
    for (long long p : frame_pixels) {
        work += p;
        largest = std::max(largest, p);
    }
    if (work > MAX_ANIMATION_PIXELS)
        throw ToolError(
            "the " + std::string(kind) + "'s " +
            (frame_pixels.size() == 1 ? std::string("1 frame holds ")
                                      : std::to_string(frame_pixels.size()) + " frames hold ") +
            millions(work) + " pixels, more than the " + millions(MAX_ANIMATION_PIXELS) +
            " that flitool decodes of one animation; shorten it or scale it down "
            "first");
    // Premultiplied colours are already what shows over black, so a black background needs no
    // second picture.
    const bool plain = options.style.background == std::array<uint8_t, 3>{};
    // In bytes, a 1000x1000 canvas with a coloured background, not fitted, takes 10 million, and a
    // frame that covers it another 8 million.
    const long long pixels = static_cast<long long>(width) * height;
    // The canvas, the picture shown of it where that differs, the picture handed on (when it
    // is not fitted), and a frame's rectangle put aside and as decoded.
    reserve_decoding(pixels * (4 + (plain ? 0 : 3) + (options.fit ? 0 : 3)) + 8 * largest);
}

AnimationCanvas::AnimationCanvas(long width, long height, const ReadOptions& options)
    : width_(width),
      height_(height),
      background_(options.style.background),
      plain_(background_ == std::array<uint8_t, 3>{}),
      rgb_(3 * size_t(width) * size_t(height), 0),
      alpha_(size_t(width) * size_t(height), 0) {
    if (!plain_) {
        // Nothing is drawn yet, so the picture shown starts as background alone; refresh() later
        // redoes only the rectangles that change.
        shown_.resize(rgb_.size());
        for (size_t p = 0; p < shown_.size(); p += 3)
            std::memcpy(&shown_[p], background_.data(), 3);
    }
    if (options.fit)
        fitter_ = std::make_unique<CanvasFitter>(width, height, *options.fit, options.style);
}

AnimationCanvas::~AnimationCanvas() {
    // Decoding may give up in the middle of a frame, and destroying a thread that is not joined
    // would end the program.
    finish_fitting();
}

void AnimationCanvas::begin(const CanvasRect& rect, Disposal disposal) {
    // The thread of the frame before reads rect_, so it must be done before rect_ changes.
    finish_fitting();
    rect_ = rect;
    // Below some four million pixels, a thread costs more than it saves.
    constexpr long long ALONE = 4LL << 20;
    // Only a plain canvas can be fitted while drawn, since the thread reads rgb_ directly; other
    // backgrounds are mixed in after the drawing, in refresh(). A 2048x2048 frame just reaches the
    // limit.
    if (fitter_ && plain_ && static_cast<long long>(rect.width) * rect.height >= ALONE) {
        drawn_ = handed_ = rect.top;
        all_drawn_ = false;
        fitting_ = std::thread([this] { fit_while_drawn(); });
    }
    // An empty rectangle has nothing to undo. For restore, the pixels are put aside now, before
    // the frame is drawn over them.
    disposal_ = rect.width > 0 && rect.height > 0 ? disposal : Disposal::keep;
    if (disposal_ != Disposal::restore) return;
    const size_t w = size_t(rect.width);
    saved_rgb_.resize(3 * w * size_t(rect.height));
    saved_alpha_.resize(w * size_t(rect.height));
    for (long y = 0; y < rect.height; ++y) {
        std::memcpy(&saved_rgb_[3 * w * size_t(y)], colour_at(rect.left, rect.top + y), 3 * w);
        std::memcpy(&saved_alpha_[w * size_t(y)], alpha_at(rect.left, rect.top + y), w);
    }
}

void AnimationCanvas::drawn_to(long y) {
    // Told in bands, so that the lock is not taken a row.
    if (!fitting_.joinable() || (y - handed_ < 32 && y < rect_.top + rect_.height)) return;
    // handed_ belongs to the drawing side alone and needs no lock. For 100 rows from the top, the
    // thread is told at 32, 64, 96 and 100.
    handed_ = y;
    {
        const std::lock_guard<std::mutex> hold(drawn_lock_);
        drawn_ = y;
    }
    drawn_more_.notify_one();
}

// The screen rows whose source rows are all drawn are fitted as soon as they are.
void AnimationCanvas::fit_while_drawn() {
    const std::pair<int, int> rows = fitter_->rows_using(rect_.top, rect_.height);
    int next = rows.first;
    const int end = rows.second;
    const long bottom = rect_.top + rect_.height;  // the rows below are as they were
    // Rows below the rectangle are never reported, so without this limit the last screen rows
    // would wait for all_drawn_.
    auto needs = [&](int j) { return std::min(fitter_->rows_end(j), bottom); };
    while (next < end) {
        long drawn = 0;
        bool all = false;
        {
            std::unique_lock<std::mutex> hold(drawn_lock_);
            drawn_more_.wait(hold, [&] { return all_drawn_ || drawn_ >= needs(next); });
            drawn = drawn_;
            all = all_drawn_;
        }
        int ready = next;
        while (ready < end && (all || needs(ready) <= drawn)) ++ready;
        // Fitted outside the lock so that drawing can go on. At least one row is ready here, so
        // the loop always advances.
        fitter_->update_rows(rgb_.data(), rect_.left, rect_.width, next, ready);
        next = ready;
    }
}

void AnimationCanvas::finish_fitting() {
    if (!fitting_.joinable()) return;
    {
        // Set under the lock so that the thread cannot miss it between testing and sleeping. It
        // also frees a thread waiting for rows that never came.
        const std::lock_guard<std::mutex> hold(drawn_lock_);
        all_drawn_ = true;
    }
    drawn_more_.notify_one();
    fitting_.join();
}

// The rectangle's shown picture and its fit brought up to date with the canvas.
void AnimationCanvas::refresh(bool after_drawing) {
    if (rect_.width <= 0 || rect_.height <= 0) return;
    if (after_drawing && fitting_.joinable()) {
        finish_fitting();
        return;
    }
    // The colour is already multiplied by its alpha, so only the background is weighted: a channel
    // of 128 at alpha 128 over a background of 100 gives 128 + 50 = 178.
    for (long y = rect_.top; y < rect_.top + rect_.height && !plain_; ++y) {
        const uint8_t* a = alpha_at(rect_.left, y);
        const uint8_t* c = colour_at(rect_.left, y);
        uint8_t* out = &shown_[3 * (size_t(y) * size_t(width_) + size_t(rect_.left))];
        for (long x = 0; x < rect_.width; ++x)
            for (int k = 0; k < 3; ++k)
                out[3 * x + k] = static_cast<uint8_t>(
                    c[3 * x + k] + (background_[size_t(k)] * (255u - a[x]) + 127) / 255);
    }
    if (fitter_)
        fitter_->update(plain_ ? rgb_.data() : shown_.data(), rect_.left, rect_.top, rect_.width,
                        rect_.height);
}

void AnimationCanvas::show(int delay_ms, const PictureSink& sink) {
    refresh(true);
    SourcePicture picture;
    if (fitter_) {
        picture.width = SCREEN_WIDTH;
        picture.height = SCREEN_HEIGHT;
        picture.rgb = fitter_->screen();
    } else {
        picture.width = static_cast<int>(width_);
        picture.height = static_cast<int>(height_);
        picture.rgb = plain_ ? rgb_ : shown_;
    }
    picture.delay_ms = delay_ms;
    sink(std::move(picture));
}

void AnimationCanvas::dispose() {
    if (disposal_ == Disposal::keep) return;
    const size_t w = size_t(rect_.width);
    for (long y = 0; y < rect_.height; ++y) {
        uint8_t* c = colour_at(rect_.left, rect_.top + y);
        uint8_t* a = alpha_at(rect_.left, rect_.top + y);
        if (disposal_ == Disposal::clear) {
            std::memset(c, 0, 3 * w);
            std::memset(a, 0, w);
        } else {
            std::memcpy(c, &saved_rgb_[3 * w * size_t(y)], 3 * w);
            std::memcpy(a, &saved_alpha_[w * size_t(y)], w);
        }
    }
    // The next frame may not cover this rectangle, so the picture shown and its fit must follow
    // the canvas now.
    refresh(false);
    // A second call then does nothing.
    disposal_ = Disposal::keep;
}
