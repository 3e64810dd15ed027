#include "encode/animation_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "encode/animation.h"
#include "encode/frame_timing.h"
#include "encode/speed.h"
#include "fit/palette_map.h"
#include "fit/quantise.h"
#include "picture.h"
#include "progress.h"
#include "tool_error.h"

namespace {

constexpr size_t MAX_FRAMES = 32767;

// The value most often found among those not below 0 (the least of those found as often);
// none where there are none.
std::optional<int> most_common(const std::vector<int>& values) {
    std::map<int, int> votes;
    for (int v : values)
        if (v >= 0) ++votes[v];
    std::optional<int> common;
    for (auto [value, count] : votes)
        if (!common || count > votes[*common]) common = value;
    return common;
}

// "13.95 ms" for karvelo's step, "1/70 s" for the nominal one.
std::string step_text(double step_ms) {
    if (step_ms == NOMINAL_STEP_MS) return "1/70 s";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", step_ms);
    return text;
}

}  // namespace

AnimationBuilder::Frame AnimationBuilder::prepare(SourcePicture&& picture,
                                                  const Frame* before) const {
    Frame frame;
    const bool screen_sized = picture.width == SCREEN_WIDTH && picture.height == SCREEN_HEIGHT;
    if (screen_sized && picture.paletted && !options_.colours.reduces_all()) {
        frame.picture = std::move(picture);
    } else {
        if (picture.paletted && picture.rgb.empty()) {  // a frame of an FLC: its indices alone
            picture.rgb.resize(3 * picture.indices.size());
            for (size_t p = 0; p < picture.indices.size(); ++p)
                std::copy_n(&picture.palette[3 * size_t(picture.indices[p])], 3,
                            &picture.rgb[3 * p]);
        }
        frame.picture.width = SCREEN_WIDTH;
        frame.picture.height = SCREEN_HEIGHT;
        frame.picture.rgb = fit_to_screen(picture, options_.fit, options_.style);
        frame.picture.delay_ms = picture.delay_ms;
        frame.picture.fli_speed = picture.fli_speed;
        frame.reduce = options_.colours.reduces_all() || !fits_vga_palette(frame.picture.rgb);
    }
    if (before && !before->same) {
        const SourcePicture& a = before->picture;
        const SourcePicture& b = frame.picture;
        // Frames kept in VGA colours are the same on screen when their 6-bit values are.
        const bool vga = !before->reduce && !frame.reduce;
        const bool same_rgb =
            a.rgb.size() == b.rgb.size() &&
            (vga ? std::equal(a.rgb.begin(), a.rgb.end(), b.rgb.begin(),
                              [](uint8_t x, uint8_t y) { return to_vga(x) == to_vga(y); })
                 : a.rgb == b.rgb);
        if (a.paletted == b.paletted && same_rgb && a.indices == b.indices &&
            (!a.paletted || a.palette == b.palette)) {
            Frame same;
            same.same = true;
            same.picture.delay_ms = b.delay_ms;
            same.picture.fli_speed = b.fli_speed;
            return same;
        }
    }
    return frame;
}

void AnimationBuilder::add(Frame&& frame) {
    if (frames_.size() == MAX_FRAMES) throw ToolError("more than 32767 frames");
    delays_ms_.push_back(frame.picture.delay_ms);
    speeds_.push_back(frame.picture.fli_speed);
    frames_.push_back(std::move(frame));
}

void AnimationBuilder::reduce_colours() {
    // A run of consecutive frames at a time, so that a run can share palettes.
    Progress progress("reducing colours");
    for (size_t start = 0; start < frames_.size();) {
        if (!frames_[start].reduce) {
            ++start;
            continue;
        }
        size_t end = start;
        std::vector<std::vector<uint8_t>> run;
        for (; end < frames_.size() && (frames_[end].reduce || frames_[end].same); ++end)
            if (frames_[end].reduce) run.push_back(std::move(frames_[end].picture.rgb));
        std::vector<SourcePicture> reduced =
            quantise_frames(run, options_.colours, progress.callback());
        size_t next = 0;
        for (size_t i = start; i < end; ++i) {
            if (!frames_[i].reduce) continue;
            frames_[i].picture = std::move(reduced[next++]);
            frames_[i].reduce = false;
        }
        start = end;
    }
}

bool AnimationBuilder::unchanging() const {
    return std::all_of(frames_.begin() + 1, frames_.end(), [](const Frame& f) { return f.same; });
}

int16_t AnimationBuilder::choose_timing(int16_t default_speed, std::vector<int>* repeats) const {
    // The user's delay for every picture, else the pictures' own; a picture without a delay
    // among those with one is shown as long as most are.
    std::vector<double> delays;
    if (options_.delay_ms) {
        delays.assign(frames_.size(), *options_.delay_ms);
    } else if (const std::optional<int> common = most_common(delays_ms_)) {
        for (int d : delays_ms_) delays.push_back(d < 0 ? *common : d);
    }
    repeats->assign(frames_.size(), 1);
    double length = 0;
    for (double d : delays) length += d;
    if (unchanging()) {
        // One frame and the ring frame: a still at any speed, a picture held for a while at the
        // slowest speed that keeps that while.
        repeats->assign(frames_.size(), 0);
        (*repeats)[0] = 1;
        const double steps = std::round(length / options_.step_ms);
        if (options_.speed) return *options_.speed;
        if (length > 0 && steps <= 32767) return static_cast<int16_t>(std::max(1.0, steps));
        if (length <= 0) return static_cast<int16_t>(most_common(speeds_).value_or(default_speed));
        repeats->assign(frames_.size(), 1);  // too long for one frame: timed as any other
    }
    // The speed: the user's, else the one that shows each picture for its delay (with empty
    // frames after those shown longer, 16 bytes each), else the speed most pictures exported
    // from an animation carry, else the default.
    if (options_.speed) return *options_.speed;
    if (!delays.empty()) {
        const FrameTiming timing =
            timing_for_delays(delays, static_cast<long>(MAX_FRAMES), options_.step_ms);
        size_t total = 0;
        for (int r : timing.frames) total += static_cast<size_t>(r);
        if (total > MAX_FRAMES)
            throw ToolError(
                "the pictures' delays come to more than 32767 frames; give "
                "--speed to show each picture once");
        if (timing.merged > 0)
            warn(std::to_string(timing.merged) +
                 (timing.merged == 1 ? " picture is" : " pictures are") + " shorter than a step (" +
                 step_text(options_.step_ms) +
                 "): merged into the steps they fall in, so that the loop keeps its length");
        *repeats = timing.frames;
        return timing.speed;
    }
    if (const std::optional<int> exported = most_common(speeds_))
        return static_cast<int16_t>(*exported);
    return default_speed;
}

std::vector<uint8_t> AnimationBuilder::encode(int16_t default_speed) {
    if (frames_.empty()) throw ToolError("no frames");
    reduce_colours();
    std::vector<int> repeats;
    const int16_t speed = choose_timing(default_speed, &repeats);

    std::vector<Picture> pictures;
    std::vector<size_t> picture_of(frames_.size());  // of each frame, its picture
    {
        Progress progress("mapping frames");
        for (size_t i = 0; i < frames_.size(); ++i) {
            progress.step(static_cast<long>(i + 1), static_cast<long>(frames_.size()));
            if (!frames_[i].same || pictures.empty())
                pictures.push_back(map_frame(frames_[i].picture,
                                             pictures.empty() ? nullptr : &pictures.back(),
                                             "frame " + std::to_string(i + 1)));
            picture_of[i] = pictures.size() - 1;
            frames_[i].picture = SourcePicture();
        }
    }
    // Each picture once, and the pass as the pictures in the order they are shown; a short
    // loop may be several rounds of the pictures.
    std::vector<size_t> shown;
    for (size_t k = 0; k < repeats.size(); ++k)
        for (int r = 0; r < repeats[k]; ++r) shown.push_back(picture_of[k % frames_.size()]);
    Progress encoding("encoding frames");
    std::vector<uint8_t> file = encode_animation(pictures, speed, encoding.callback(), &shown);
    encoding.clear();
    return file;
}
