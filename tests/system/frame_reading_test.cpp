// Frames read from the file and drawn: what each kind of frame does to the screen and to the
// file position, and every way in which a frame fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "fli_writer.h"
#include "vpc_heap.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "player.h"
#include "temp_file.h"
#include "until_recorder.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_refresh.h"
#include "vpc_vga.h"

using fli_writer::Bytes;
using fli_writer::Frame;
using testing_pc::TempFile;
using testing_pc::TestMachine;
using testing_pc::UntilRecorder;

namespace {

Bytes mark(uint8_t id) {
    return {0, 0, 1, 0, 1, 0, 1, id};
}

// An open file positioned at its first frame; closed when the test is done with it.
class OpenFile {
  public:
    explicit OpenFile(const Bytes& bytes) : file_(bytes) {
        const int16_t h = open_animation(file_.path().c_str(), &header_);
        EXPECT_GT(h, 0);
        handle_ = static_cast<uint16_t>(h);
    }
    ~OpenFile() { file_close(handle_); }
    uint16_t handle() const { return handle_; }

  private:
    TempFile file_;
    AnimHeader header_{};
    uint16_t handle_ = 0;
};

// One frame after a header, and some bytes after it that must not be consumed.
Bytes one_frame(const Frame& frame) {
    Bytes bytes = fli_writer::header_bytes(fli_writer::Header{});
    const Bytes f = frame.bytes();
    bytes.insert(bytes.end(), f.begin(), f.end());
    bytes.insert(bytes.end(), 32, 0xEE);
    return bytes;
}

// A frame whose size field or magic says what the test needs, whatever its chunks.
Frame sized(uint32_t size) {
    Frame f;
    f.size = size;
    return f;
}

Frame with_magic(uint16_t magic) {
    Frame f;
    f.magic = magic;
    return f;
}

StatusCode read_shown(const OpenFile& file) {
    return read_frame(file.handle(), &player_screen, 1);
}

}  // namespace

TEST(ReadFrame, AFrameOfSize16ChangesNothingAndDoesNotWaitForTheRetrace) {
    TestMachine pc;
    Frame frame;
    frame.chunk_count = 5;  // whatever the count says
    OpenFile file(one_frame(frame));
    std::memset(vpc_video_memory, 0x33, 64000);
    // Between two retraces, so that a wait would move the clock.
    vpc::clock_advance(vpc::next_retrace_start(vpc::clock_now()) + 1000 - vpc::clock_now());
    const uint64_t before = vpc::clock_now();

    EXPECT_EQ(read_next_frame(file.handle()), ST_OK);

    EXPECT_EQ(vpc::clock_now(), before);
    EXPECT_EQ(vpc_video_memory[0], 0x33);
    EXPECT_EQ(file_tell(file.handle()), ANIM_HEADER_SIZE + FRAME_HEADER_SIZE);
}

TEST(ReadFrame, NoChunksWithDataWaitsOnceDecodesNothingAndFreesItsBuffer) {
    TestMachine pc;
    Frame frame;
    frame.chunk(CHUNK_BLACK);
    frame.chunk_count = 0;
    OpenFile file(one_frame(frame));
    std::memset(vpc_video_memory, 0x33, 64000);
    vpc::clock_advance(vpc::next_retrace_start(vpc::clock_now()) + 1000 - vpc::clock_now());

    EXPECT_EQ(read_next_frame(file.handle()), ST_OK);

    EXPECT_TRUE(vpc::in_vertical_retrace(vpc::clock_now()));
    EXPECT_EQ(vpc_video_memory[0], 0x33);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
    EXPECT_EQ(file_tell(file.handle()), ANIM_HEADER_SIZE + FRAME_HEADER_SIZE + 6);
}

TEST(ReadFrame, UnknownChunkTypesAreSteppedOver) {
    TestMachine pc;
    Frame frame;
    frame.chunk(14, Bytes(10, 0xAA)).chunk(17, Bytes(3, 0xBB)).chunk(CHUNK_LC, mark(9));
    OpenFile file(one_frame(frame));

    EXPECT_EQ(read_next_frame(file.handle()), ST_OK);

    EXPECT_EQ(vpc_video_memory[0], 9);
}

TEST(ReadFrame, ChunkSizesNeverLeadOutsideTheFrame) {
    const struct {
        const char* what;
        Frame frame;
        uint8_t first_pixel;  // what the frame leaves in the picture's first byte
    } table[] = {
        // The LC after a chunk that claims to be shorter than its own header is not reached:
        // the walk cannot trust where the next chunk starts.
        {"size 0", Frame().chunk_sized(14, 0).chunk(CHUNK_LC, mark(9)), 0},
        {"size 5", Frame().chunk_sized(14, 5).chunk(CHUNK_LC, mark(9)), 0},
        // A chunk running past the frame is decoded as far as the frame goes.
        {"past the frame", Frame().chunk_sized(CHUNK_LC, 1000, mark(9)), 9},
        {"more chunks than data",
         [] {
             Frame f;
             f.chunk(CHUNK_LC, mark(4));
             f.chunk_count = 300;
             return f;
         }(),
         4},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TestMachine pc;
        OpenFile file(one_frame(row.frame));
        EXPECT_EQ(read_next_frame(file.handle()), ST_OK);
        EXPECT_EQ(vpc_video_memory[0], row.first_pixel);
        EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
    }
}

TEST(ReadFrame, FailuresConsumeNoMoreThanTheyMust) {
    const int32_t after_header = ANIM_HEADER_SIZE + FRAME_HEADER_SIZE;
    const struct {
        const char* what;
        Frame frame;
        size_t heap_budget;
        StatusCode status;
        int32_t position;  // where the file is left
    } table[] = {
        {"wrong magic", with_magic(0xF1FB).chunk(CHUNK_BLACK), 512 * 1024, ST_DAMAGED,
         after_header},
        {"size 10", sized(10), 512 * 1024, ST_TOO_SHORT, after_header},
        {"size 0", sized(0), 0, ST_TOO_SHORT, after_header},
        {"64 KiB of data", sized(16 + 65536), 512 * 1024, ST_DAMAGED, after_header},
        {"4 GiB", sized(0xFFFFFFFF), 512 * 1024, ST_DAMAGED, after_header},
        {"no memory", Frame().chunk(CHUNK_LC, mark(1)), 10, ST_NO_MEMORY, after_header},
        {"data past the file", sized(16 + 1000).chunk(CHUNK_BLACK), 512 * 1024, ST_TOO_SHORT, -1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TestMachine pc;
        vpc::heap_set_budget(row.heap_budget);
        OpenFile file(one_frame(row.frame));
        EXPECT_EQ(read_shown(file), row.status);
        if (row.position >= 0) {
            EXPECT_EQ(file_tell(file.handle()), row.position);
        }
        EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
        EXPECT_EQ(vpc_video_memory[0], 0);
    }
}

TEST(ReadFrame, AHeaderCutShortIsTooShort) {
    TestMachine pc;
    Bytes bytes = one_frame(Frame().chunk(CHUNK_BLACK));
    OpenFile file(fli_writer::cut(bytes, ANIM_HEADER_SIZE + 15));
    EXPECT_EQ(read_shown(file), ST_TOO_SHORT);
}

namespace {

// A file of `n` marked frames and a ring frame, cut or trimmed as a test needs.
fli_writer::Animation marked(int n) {
    fli_writer::Animation anim;
    anim.header.speed = 5;
    for (int i = 1; i <= n; ++i) anim.add_frame().chunk(CHUNK_LC, mark(static_cast<uint8_t>(i)));
    anim.add_ring().chunk(CHUNK_LC, mark(static_cast<uint8_t>(n + 1)));
    return anim;
}

size_t offset_of_frame(const fli_writer::Animation& anim, size_t index) {
    size_t at = ANIM_HEADER_SIZE;
    for (size_t i = 0; i < index; ++i) at += anim.frames[i].bytes().size();
    return at;
}

}  // namespace

TEST(PlaybackFailures, ACutInsideFrameThreeShowsFramesOneAndTwoFirst) {
    TestMachine pc;
    const fli_writer::Animation anim = marked(4);
    TempFile file(fli_writer::cut(anim.bytes(), offset_of_frame(anim, 2) + 20));
    UntilRecorder until([](int16_t, int16_t) { return true; });

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_TOO_SHORT);

    // Asked before frames 1, 2 and 3; frame 3 failed when it was due, 325 units after 2.
    const auto& asks = until.asks();
    ASSERT_EQ(asks.size(), 3u);
    EXPECT_EQ(asks[2].first_pixel, 2);
    EXPECT_EQ(vpc_video_memory[0], 2);
    EXPECT_EQ(testing_pc::fine_reading_at(vpc::last_tick_count_read()) -
                  testing_pc::fine_reading_at(asks[2].read_before),
              325);
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
}

TEST(PlaybackFailures, WithoutTheRingFrameOnePassIsPlayedThenTooShort) {
    TestMachine pc;
    fli_writer::Animation anim = marked(3);
    anim.ring.reset();
    anim.header.frames = 3;
    TempFile file(anim.bytes());
    UntilRecorder until([](int16_t, int16_t) { return true; });

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_TOO_SHORT);

    ASSERT_EQ(until.asks().size(), 4u);  // before frames 1, 2, 3 and the missing ring frame
    EXPECT_EQ(vpc_video_memory[0], 3);
}

TEST(PlaybackFailures, AHeaderAloneAsksOnceAndFailsAtOnce) {
    TestMachine pc;
    TempFile file(fli_writer::header_bytes(fli_writer::Header{}, ANIM_HEADER_SIZE, 3));
    std::vector<uint32_t> pieces;
    vpc::record_file_pieces(&pieces);
    UntilRecorder until([](int16_t, int16_t) { return true; });
    const uint64_t before = vpc::clock_now();

    EXPECT_EQ(play_animation(file.path().c_str(), -1, until.callback()), ST_TOO_SHORT);

    vpc::record_file_pieces(nullptr);
    EXPECT_EQ(until.total_asks(), 1u);
    // One fine-clock unit at most: the single ask's own poll.
    EXPECT_LE(vpc::clock_now() - before, 256u);
    EXPECT_EQ(pieces, (std::vector<uint32_t>{128, 16}));  // header, then the frame header
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(PlaybackFailures, EachFailureIsPrintedAfterTheModeIsRestored) {
    fli_writer::Animation damaged = marked(3);
    damaged.frames[1].magic = 0x1234;
    fli_writer::Animation no_memory = marked(2);
    const struct {
        const char* what;
        Bytes bytes;
        size_t heap_budget;
        const char* message;
    } table[] = {
        {"cut", fli_writer::cut(marked(3).bytes(), ANIM_HEADER_SIZE + 40), 512 * 1024,
         "File too short"},
        {"damaged", damaged.bytes(), 512 * 1024, "File internally damaged"},
        {"no memory", no_memory.bytes(), 4, "Out of memory"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TestMachine pc;
        vpc::heap_set_budget(row.heap_budget);
        TempFile file(row.bytes);
        EXPECT_EQ(pc.run_main({file.path()}), 1);
        EXPECT_EQ(pc.lines(), std::vector<std::string>{row.message});
        EXPECT_EQ(vpc::current_video_mode(), 0x03);
        EXPECT_FALSE(pc.display().is_open);
        EXPECT_EQ(vpc::files_open(), 0u);
        EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
    }
}
