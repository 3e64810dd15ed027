#include "encode/animation.h"

#include <algorithm>
#include <mutex>

#include "encode.h"
#include "fli_writer.h"
#include "parallel.h"
#include "tool_error.h"

namespace {

constexpr size_t MIN_BRUN_BYTES = 200 * 7;

bool all_zero(const std::vector<uint8_t>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; });
}

// The picture's chunk: BLACK for a picture all of colour 0, otherwise the smallest of LC
// (against `before`, when there is one), BRUN and COPY, in that order on a tie.
void add_picture(fli_writer::Frame& frame, const Picture* before, const Picture& after) {
    if (all_zero(after.pixels)) {
        frame.chunk(CHUNK_BLACK);
        return;
    }
    uint16_t best_type = CHUNK_LC;
    fli_writer::Bytes best;
    if (before) best = fli_writer::encode_lc(after.pixels, before->pixels);
    // A BRUN line covers 320 pixels with packets of at most 128, so a whole picture takes at
    // least 200 x (1 + 3 x 2) bytes; below that LC wins without BRUN being tried.
    if (!before || best.size() > MIN_BRUN_BYTES) {
        fli_writer::Bytes brun = fli_writer::encode_brun(after.pixels);
        if (!before || brun.size() < best.size()) {
            best = std::move(brun);
            best_type = CHUNK_BRUN;
        }
    }
    if (best.size() > SCREEN_BYTES) {
        best = fli_writer::encode_copy(after.pixels);
        best_type = CHUNK_COPY;
    }
    frame.chunk(best_type, std::move(best));
}

// Frame 1 when `before` is null: the whole palette and the whole picture. Otherwise only
// what changed, and no chunk at all where nothing did.
fli_writer::Frame frame_between(const Picture* before, const Picture& after) {
    fli_writer::Frame frame;
    if (before == nullptr) {
        frame.chunk(CHUNK_COLOR, fli_writer::encode_color(after.palette));
        add_picture(frame, nullptr, after);
        return frame;
    }
    if (after.palette != before->palette)
        frame.chunk(CHUNK_COLOR, fli_writer::encode_color(after.palette, before->palette));
    if (after.pixels != before->pixels) add_picture(frame, before, after);
    return frame;
}

}  // namespace

std::vector<uint8_t> encode_animation(const std::vector<Picture>& pictures, int16_t speed,
                                      const ProgressCallback& progress,
                                      const std::vector<size_t>* shown) {
    const size_t count = shown ? shown->size() : pictures.size();
    if (count == 0 || count > 32767) throw ToolError("1 to 32767 frames wanted");
    auto picture = [&](size_t k) -> const Picture& { return pictures[shown ? (*shown)[k] : k]; };
    const long total = static_cast<long>(count) + 1;
    fli_writer::Animation animation;
    animation.header.speed = speed;
    // Each frame depends only on two pictures, so they are encoded on all cores at once; the
    // ring frame last of all.
    animation.frames.resize(count);
    std::mutex progress_lock;
    long done = 0;
    parallel_for(count + 1, [&](size_t i) {
        if (i == count)
            animation.ring = frame_between(&picture(count - 1), picture(0));
        else if (i > 0 && shown && (*shown)[i] == (*shown)[i - 1])
            animation.frames[i] = fli_writer::Frame();  // the same picture: nothing changes
        else
            animation.frames[i] = frame_between(i == 0 ? nullptr : &picture(i - 1), picture(i));
        const std::lock_guard<std::mutex> hold(progress_lock);
        if (progress) progress(++done, total);
    });
    // Cannot happen with at most 1288 bytes of COLOR beside a 64,000-byte COPY; kept so that a
    // change there never makes a file the player refuses.
    for (size_t i = 0; i <= animation.frames.size(); ++i) {
        const fli_writer::Frame& f =
            i < animation.frames.size() ? animation.frames[i] : *animation.ring;
        if (f.bytes().size() > FRAME_HEADER_SIZE + 0xFFFFu)
            throw ToolError("a frame came out larger than the player's 64 KiB");
    }
    return animation.bytes();
}
