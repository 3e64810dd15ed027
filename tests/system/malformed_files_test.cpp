// Hostile files through the whole program, one row per kind of damage. Each row names what
// must happen: a given message, or playback that goes on until a key stops it. No row may
// crash, hang, keep a heap block or leave a handle open, and every row ends with the
// display put back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fli_writer.h"
#include "vpc_heap.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "temp_file.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

using fli_writer::Bytes;
using testing_pc::MIDDAY;
using testing_pc::TempFile;
using testing_pc::TestMachine;

namespace {

const char* const PLAYS = nullptr;  // no message: it plays until the key
const char* const BAD_TYPE = "Not correct type of file";
const char* const DAMAGED = "File internally damaged";
const char* const TOO_SHORT = "File too short";
const char* const NO_MEMORY = "Out of memory";

// The key comes one second in; a playing file must be back within two retraces of it (one
// frame's retrace wait may be under way when it comes).
const uint64_t KEY_AT = MIDDAY + vpc::CLOCK_HZ;
const uint64_t STOP_WITHIN = 2 * vpc::CLOCK_HZ / 70;

// Far more than any row needs, even under the sanitizers: past it, the row has hung.
const auto HANG = std::chrono::seconds(60);

struct Row {
    std::string what;
    Bytes bytes;
    const char* message;     // PLAYS, or the one line that must be printed
    size_t heap_budget = 0;  // 0: the machine's own
};

// Aborts the whole test program, naming the row, if the row does not end in time.
class Watchdog {
  public:
    explicit Watchdog(const std::string& what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, HANG, [this] { return done_; })) {
                  std::fprintf(stderr, "malformed file row hung: %s\n", what.c_str());
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

void run_row(const Row& row) {
    SCOPED_TRACE(row.what);
    Watchdog watchdog(row.what);
    TempFile file(row.bytes);
    TestMachine pc;
    if (row.heap_budget != 0) vpc::heap_set_budget(row.heap_budget);
    pc.press_key_at(KEY_AT, vpc::KEY_ESC);

    const int exit_status = pc.run_main({file.path()});

    if (row.message == PLAYS) {
        EXPECT_EQ(exit_status, 0);
        EXPECT_EQ(pc.lines(), std::vector<std::string>{});
        EXPECT_GE(vpc::clock_now(), KEY_AT);
        EXPECT_LE(vpc::clock_now(), KEY_AT + STOP_WITHIN);
        EXPECT_EQ(vpc::keys_waiting(), 0u);
    } else {
        EXPECT_EQ(exit_status, 1);
        EXPECT_EQ(pc.lines(), std::vector<std::string>{row.message});
        EXPECT_LT(vpc::clock_now(), KEY_AT);
    }
    EXPECT_EQ(pc.display().opens, 1);
    EXPECT_EQ(pc.display().closes, 1);
    EXPECT_EQ(vpc::current_video_mode(), 0x03);
    EXPECT_EQ(vpc::files_open(), 0u);
    EXPECT_EQ(vpc::heap_blocks_in_use(), 0u);
}

void run_table(const std::vector<Row>& table) {
    for (const Row& row : table) run_row(row);
}

// Two colours, the picture cleared, one line changed: what the damage is put into.
Bytes colours() {
    return {0x01, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00};
}
Bytes one_line() {
    return {0x05, 0x00, 0x01, 0x00, 0x02, 0x0A, 0x02, 0x55, 0x66, 0x00, 0xFD, 0x77};
}

// Frame 1, frame 2 and the ring frame, small enough to be cut at every byte.
fli_writer::Animation sound() {
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_COLOR, colours()).chunk(CHUNK_BLACK).chunk(CHUNK_LC, one_line());
    anim.add_frame().chunk(CHUNK_LC, one_line());
    anim.add_ring().chunk(CHUNK_BLACK);
    return anim;
}

Bytes sound_with(const std::function<void(fli_writer::Animation&)>& change) {
    fli_writer::Animation anim = sound();
    change(anim);
    return anim.bytes();
}

// Frame 1 as given, a sound ring frame after it.
Bytes first_frame(const fli_writer::Frame& frame) {
    return sound_with([&](fli_writer::Animation& a) {
        a.frames = {frame};
        a.header.frames = 1;
    });
}

// Frame 1 holding one chunk of this type and payload, then a COLOR chunk that must still
// be reached.
Bytes chunk_in_frame(uint16_t type, Bytes payload) {
    fli_writer::Frame frame;
    frame.chunk(type, std::move(payload)).chunk(CHUNK_COLOR, colours());
    return first_frame(frame);
}

Bytes chunk_sized(uint32_t size, uint16_t type = CHUNK_LC) {
    fli_writer::Frame frame;
    frame.chunk_sized(type, size, one_line()).chunk(CHUNK_COLOR, colours());
    return first_frame(frame);
}

}  // namespace

TEST(MalformedFiles, HeaderFieldsAtTheirExtremes) {
    std::vector<Row> table;
    for (uint16_t value : {0x0000, 0xFFFF}) {
        const std::string v = value == 0 ? " 0" : " FFFFh";
        const auto field = [&](const char* name, auto set) {
            table.push_back({std::string(name) + v,
                             sound_with([&](fli_writer::Animation& a) { set(a.header, value); }),
                             PLAYS});
        };
        field("width", [](fli_writer::Header& h, uint16_t x) { h.width = x; });
        field("height", [](fli_writer::Header& h, uint16_t x) { h.height = x; });
        field("depth", [](fli_writer::Header& h, uint16_t x) { h.depth = x; });
        field("flags", [](fli_writer::Header& h, uint16_t x) { h.flags = x; });
        field("file size", [](fli_writer::Header& h, uint16_t x) { h.size = x ? 0xFFFFFFFFu : 0; });
        field("remainder",
              [](fli_writer::Header& h, uint16_t x) { h.remainder.fill(static_cast<uint8_t>(x)); });
        table.push_back({"magic" + v,
                         sound_with([&](fli_writer::Animation& a) { a.header.magic = value; }),
                         BAD_TYPE});
    }
    // Frame counts: none or fewer play frame 1 and keep it; more than the file holds runs
    // out of frames.
    for (int16_t frames : {0, -1, -32768}) {
        table.push_back({"frame count " + std::to_string(frames),
                         sound_with([&](fli_writer::Animation& a) { a.header.frames = frames; }),
                         PLAYS});
    }
    for (int16_t frames : {3, 32767}) {
        table.push_back({"frame count " + std::to_string(frames),
                         sound_with([&](fli_writer::Animation& a) { a.header.frames = frames; }),
                         TOO_SHORT});
    }
    // Speeds: slow ones past 504 steps stay slow, negative ones play back to back; a key
    // stops every one.
    for (int16_t speed : {0, 1, 504, 505, 32767, -1, -504, -505, -32768}) {
        table.push_back({"speed " + std::to_string(speed),
                         sound_with([&](fli_writer::Animation& a) { a.header.speed = speed; }),
                         PLAYS});
    }
    run_table(table);
}

TEST(MalformedFiles, FrameSizesAndMagic) {
    std::vector<Row> table;
    // Below a frame header's own 16 bytes there is no frame.
    for (uint32_t size = 0; size < FRAME_HEADER_SIZE; ++size) {
        fli_writer::Frame frame;
        frame.size = size;
        frame.chunk(CHUNK_BLACK);
        table.push_back({"frame size " + std::to_string(size), first_frame(frame), TOO_SHORT});
    }
    {
        // An empty frame whatever its chunk count says.
        fli_writer::Frame frame;
        frame.size = FRAME_HEADER_SIZE;
        frame.chunk_count = 32767;
        table.push_back({"frame size 16", first_frame(frame), PLAYS});
    }
    {
        fli_writer::Frame frame;
        frame.size = 4000;
        frame.chunk(CHUNK_BLACK);
        table.push_back({"frame past the end of the file", first_frame(frame), TOO_SHORT});
    }
    {
        // The largest frame a heap block holds: 65,535 bytes of data.
        fli_writer::Frame frame;
        frame.chunk(CHUNK_COPY, Bytes(0xFFFF - CHUNK_HEADER_SIZE, 0x21));
        table.push_back({"frame of 65535 data bytes", first_frame(frame), PLAYS});
        frame.size = FRAME_HEADER_SIZE + 0xFFFF;
        frame.chunks[0].payload.resize(100);
        table.push_back(
            {"frame of 65535 data bytes, past the file", first_frame(frame), TOO_SHORT});
    }
    // 64 KiB of data or more cannot be held in one block: refused before anything is read.
    for (uint32_t size : {0x10000u + FRAME_HEADER_SIZE, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        fli_writer::Frame frame;
        frame.size = size;
        frame.chunk(CHUNK_BLACK);
        table.push_back({"frame size " + std::to_string(size), first_frame(frame), DAMAGED});
    }
    for (uint16_t magic : {0x0000, 0xF1FB, 0xFAF1, 0xFFFF}) {
        fli_writer::Frame frame;
        frame.magic = magic;
        frame.chunk(CHUNK_BLACK);
        table.push_back({"frame magic " + std::to_string(magic), first_frame(frame), DAMAGED});
    }
    {
        fli_writer::Frame frame;
        frame.chunk(CHUNK_COPY, Bytes(2000, 7));
        table.push_back({"a frame larger than the heap", first_frame(frame), NO_MEMORY, 1000});
    }
    run_table(table);
}

TEST(MalformedFiles, ChunkSizesAndCounts) {
    std::vector<Row> table;
    // Too small to hold a chunk header; what follows is not reached through it.
    for (uint32_t size = 0; size < CHUNK_HEADER_SIZE; ++size) {
        table.push_back({"chunk size " + std::to_string(size), chunk_sized(size), PLAYS});
    }
    // Past the frame's data, and past the end of the file as well; 10000h is 0 in its low 16
    // bits.
    for (uint32_t size : {0x0100u, 0xFFFFu, 0x10000u, 0x10006u, 0xFFFFFFFFu}) {
        for (uint16_t type : {0 + CHUNK_LC, 0 + CHUNK_COLOR, 0 + CHUNK_BRUN, 0 + CHUNK_COPY, 14}) {
            table.push_back({"chunk size " + std::to_string(size) + " type " + std::to_string(type),
                             chunk_sized(size, type), PLAYS});
        }
    }
    // More chunks than the frame holds, none, or a negative count.
    for (int16_t count : {2, 3, 32767, 0, -1, -32768}) {
        fli_writer::Frame frame;
        frame.chunk(CHUNK_BLACK).chunk(CHUNK_LC, one_line());
        frame.chunk_count = count;
        table.push_back({"chunk count " + std::to_string(count), first_frame(frame), PLAYS});
    }
    {
        fli_writer::Frame frame;
        frame.chunk(CHUNK_BLACK);
        frame.trailing = Bytes(5, 0xFF);  // a piece of a chunk header after the last chunk
        frame.chunk_count = 2;
        table.push_back({"a chunk header cut by the frame's end", first_frame(frame), PLAYS});
    }
    run_table(table);
}

TEST(MalformedFiles, PayloadCountsAtTheirLargest) {
    const auto lines = [](std::initializer_list<uint8_t> line, int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) out.insert(out.end(), line);
        return out;
    };
    const std::vector<Row> table = {
        // COLOR: 65535 packets in a few bytes; 256 colours from index 255 on; a colour cut.
        {"COLOR packet count FFFFh", chunk_in_frame(CHUNK_COLOR, {0xFF, 0xFF, 0x00, 0x01, 1, 2, 3}),
         PLAYS},
        {"COLOR 256 colours after a skip of 255",
         chunk_in_frame(CHUNK_COLOR,
                        [] {
                            Bytes b = {0x01, 0x00, 0xFF, 0x00};
                            b.resize(b.size() + 768, 0x3F);
                            return b;
                        }()),
         PLAYS},
        {"COLOR 256 packets of 255 colours", chunk_in_frame(CHUNK_COLOR, lines({0x00, 0xFF}, 256)),
         PLAYS},
        {"COLOR colour cut short", chunk_in_frame(CHUNK_COLOR, {0x01, 0x00, 0x00, 0x02, 0x3F}),
         PLAYS},
        // LC: lines and packets far past the picture and the payload.
        {"LC first line FFFFh",
         chunk_in_frame(CHUNK_LC, {0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 0xFF, 9}), PLAYS},
        {"LC line count FFFFh",
         chunk_in_frame(CHUNK_LC, {0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 9}), PLAYS},
        {"LC first line 199 and two lines",
         chunk_in_frame(CHUNK_LC,
                        {0xC7, 0x00, 0x02, 0x00, 0x01, 0x00, 0x80, 9, 0x01, 0x00, 0x80, 9}),
         PLAYS},
        {"LC line count 0", chunk_in_frame(CHUNK_LC, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80, 9}),
         PLAYS},
        {"LC 255 packets of 255 skipped and 128 repeated",
         chunk_in_frame(CHUNK_LC,
                        [&] {
                            Bytes b = {0x00, 0x00, 0xC8, 0x00};
                            for (int line = 0; line < 200; ++line) {
                                const Bytes l = lines({0xFF, 0x80, 0x55}, 255);
                                b.push_back(0xFF);
                                b.insert(b.end(), l.begin(), l.end());
                                if (b.size() > 60000) break;
                            }
                            return b;
                        }()),
         PLAYS},
        {"LC literal of 127 past the payload",
         chunk_in_frame(CHUNK_LC, {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x7F, 1, 2}), PLAYS},
        // BRUN: every line 255 runs of 127, far past its 320 pixels; a payload of one line.
        {"BRUN 255 runs of 127 a line",
         chunk_in_frame(CHUNK_BRUN,
                        [&] {
                            Bytes b;
                            for (int line = 0; line < 200 && b.size() < 60000; ++line) {
                                const Bytes l = lines({0x7F, 0x66}, 255);
                                b.push_back(0xFF);
                                b.insert(b.end(), l.begin(), l.end());
                            }
                            return b;
                        }()),
         PLAYS},
        {"BRUN 255 literals of 128 a line",
         chunk_in_frame(CHUNK_BRUN,
                        [&] {
                            Bytes b;
                            for (int line = 0; line < 200 && b.size() < 60000; ++line) {
                                b.push_back(0xFF);
                                for (int p = 0; p < 255 && b.size() < 60000; ++p) {
                                    b.push_back(0x80);
                                    b.resize(b.size() + 128, static_cast<uint8_t>(line));
                                }
                            }
                            return b;
                        }()),
         PLAYS},
        {"BRUN one line only", chunk_in_frame(CHUNK_BRUN, {0x01, 0x7F, 0x33}), PLAYS},
        // COPY: less than a picture, and more.
        {"COPY of 11 bytes", chunk_in_frame(CHUNK_COPY, Bytes(11, 0x44)), PLAYS},
        {"COPY of 65000 bytes", chunk_in_frame(CHUNK_COPY, Bytes(65000, 0x44)), PLAYS},
    };
    run_table(table);
}

TEST(MalformedFiles, EveryChunkTypeByte) {
    // A payload that runs every decoder to its limits: all counts FFh.
    std::vector<Row> table;
    for (int type = 0; type < 256; ++type) {
        table.push_back({"chunk type " + std::to_string(type),
                         chunk_in_frame(static_cast<uint16_t>(type), Bytes(700, 0xFF)), PLAYS});
    }
    // The high byte counts too: none of these is a type the player knows.
    for (uint16_t type : {0x010B, 0x0B0B, 0xFF10, 0x8000 | CHUNK_COPY}) {
        table.push_back(
            {"chunk type " + std::to_string(type), chunk_in_frame(type, Bytes(700, 0xFF)), PLAYS});
    }
    run_table(table);
}

TEST(MalformedFiles, ASmallFileCutAtEveryByte) {
    const Bytes whole = sound().bytes();
    std::vector<Row> table;
    for (size_t length = 0; length < whole.size(); ++length) {
        table.push_back({"cut at " + std::to_string(length), fli_writer::cut(whole, length),
                         length < ANIM_HEADER_SIZE ? BAD_TYPE : TOO_SHORT});
    }
    table.push_back({"whole", whole, PLAYS});
    run_table(table);
}
