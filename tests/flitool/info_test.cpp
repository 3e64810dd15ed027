// flitool info: a sound file in words with no warning; a warning for each thing the player
// would clip or skip; status 1 for what the player would refuse.
#include <gtest/gtest.h>

#include <fstream>

#include "fli_writer.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

using fli_writer::Animation;
using fli_writer::Bytes;

ToolRun info_of(const Bytes& bytes, bool frames = false) {
    testing_pc::TempFile file(bytes);
    if (frames) return run_flitool({"info", "--frames", file.path()});
    return run_flitool({"info", file.path()});
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moving on by one character counts overlapping matches too, though "warning: " cannot overlap
    // itself.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

Bytes colour_red() {
    // One packet: skip no colours, then set one, colour 0, to full 6-bit red. These 7 bytes and
    // the 6-byte chunk header make the 13 bytes that the report shows.
    return {1, 0, 0, 1, 63, 0, 0};
}

}  // namespace

TEST(Info, ASoundFileInWords) {
    Animation a;
    // 7/70 s is 100 ms, so the three frames of the pass take 0.300 s; at 97.62 ms each they take
    // 0.293 s.
    a.header.speed = 7;
    a.add_frame().chunk(CHUNK_COLOR, colour_red()).chunk(CHUNK_BLACK);
    a.add_frame().chunk(CHUNK_LC, {10, 0, 1, 0, 1, 5, 0xFD, 1});
    a.add_frame();
    a.add_ring().chunk(CHUNK_BLACK);
    const ToolRun summary = info_of(a.bytes());
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    // The newline before "0 warnings" keeps a count such as 10 from matching.
    for (const char* line :
         {"frames     3 a pass, 4 stored with the ring frame\n",
          "speed      7 (97.62 ms a frame in karvelo, 100.00 ms at the nominal 1/70 s)\n",
          "pass       0.293 s in karvelo, 0.300 s at 1/70 s (3 frames)\n",
          "chunks     COLOR    1, 13 bytes\n             LC       1, 14 bytes\n"
          "             BLACK    2, 12 bytes\n",
          "largest    frame 1, 35 bytes\n", "\n0 warnings\n"})
        EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\nin\n" << summary.out;
    EXPECT_EQ(summary.out.find("frame 2 at"), std::string::npos) << "frames only when asked";

    const ToolRun run = info_of(a.bytes(), true);
    EXPECT_EQ(run.status, 0) << run.err;
    // The offsets add up from the 128-byte header: frame 1 is 16 + 13 + 6 = 35 bytes, so frame 2
    // starts at 163; its 30 bytes put frame 3 at 193, and that empty frame's 16 put the ring at
    // 209.
    for (const char* line :
         {"frame 1 at 128: 35 bytes, 2 chunks\n",
          "  COLOR 13 bytes: 1 packet, 1 colour (indices 0-0)\n",
          "  BLACK 6 bytes: whole picture to colour 0\n", "  LC 14 bytes: lines 10-10, 1 packet\n",
          "frame 3 at 193: 16 bytes, 0 chunks\n", "ring frame 4 at 209: 22 bytes, 1 chunk\n",
          "\n0 warnings\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin\n" << run.out;
}

// Each case puts one fault into an animation that is otherwise without warnings, and exactly one
// warning must come of it.
TEST(Info, WarnsOfWhatThePlayerWouldClipOrSkip) {
    struct Case {
        const char* name;
        void (*build)(Animation&);
        const char* warning;
    };
    const Case cases[] = {
        {"another size", [](Animation& a) { a.header.width = 640; }, "320x200"},
        {"a type it skips",
         [](Animation& a) {
             a.frames[1].chunk(14, {1, 2});
         },
         "type 14 is skipped"},
        {"LC past the picture",
         [](Animation& a) {
             a.frames[1].chunk(CHUNK_LC, {199, 0, 2, 0, 0, 0});
         },
         "past the 320x200 picture"},
        {"LC data past its chunk",
         [](Animation& a) {
             // The packet promises 9 bytes of pixels and only one follows.
             a.frames[1].chunk(CHUNK_LC, {0, 0, 1, 0, 1, 0, 9, 1});
         },
         "past the end of the chunk"},
        {"short COPY", [](Animation& a) { a.frames[1].chunk(CHUNK_COPY, Bytes(100, 1)); },
         "only 100 of"},
        {"colours past 255",
         [](Animation& a) {
             // Skips 255 colours and sets two, so the second would have index 256.
             a.frames[1].chunk(CHUNK_COLOR, {1, 0, 255, 2, 1, 1, 1, 2, 2, 2});
         },
         "past 255"},
        {"chunk past its frame", [](Animation& a) { a.frames[1].chunk_sized(CHUNK_BLACK, 400); },
         "past the frame's data"},
        {"chunk below its header",
         [](Animation& a) {
             a.frames[1].chunk_sized(CHUNK_BLACK, 2, {0, 0});
         },
         "below its own 6-byte header"},
        {"no seamless loop", [](Animation& a) { a.ring->chunks.clear(); },
         "does not bring back frame 1"},
        {"wrong file size", [](Animation& a) { a.header.size = 5; }, "header's file size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animation a;
        a.add_frame().chunk(CHUNK_COLOR, colour_red());
        Bytes five_pixels(202, 0);  // line 0: one run of five pixels of colour 7
        five_pixels[0] = 1;
        five_pixels[1] = 5;
        five_pixels[2] = 7;
        a.add_frame().chunk(CHUNK_BRUN, five_pixels);
        // BLACK wipes the five pixels of frame 2, which brings back frame 1. The case that clears
        // the ring's chunks leaves them on screen, and that is its fault.
        a.add_ring().chunk(CHUNK_COLOR, colour_red()).chunk(CHUNK_BLACK);
        // Runs last, because the cases reach into frames[1] and the ring, which must exist by
        // then.
        c.build(a);
        const ToolRun run = info_of(a.bytes());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(count(run.out, "warning: "), 1u) << run.out;
        EXPECT_NE(run.out.find(c.warning), std::string::npos) << run.out;
    }
}

TEST(Info, Status1ForWhatThePlayerWouldRefuse) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    };
    // Returns a new animation on each call, so one case's damage does not reach another.
    auto good = [] {
        Animation a;
        a.add_frame().chunk(CHUNK_BLACK);
        a.add_frame().chunk(CHUNK_BLACK);
        a.add_ring().chunk(CHUNK_BLACK);
        return a;
    };
    Animation wrong_magic = good();
    wrong_magic.frames[1].magic = 0xF1FB;
    Animation no_ring = good();
    no_ring.ring.reset();
    Animation big = good();
    // With the chunk headers and the BLACK chunk already there, the frame's data comes to 70,012
    // bytes, above the limit of 65,535.
    big.frames[1].chunk(CHUNK_COPY, Bytes(70000, 1));
    Animation tiny = good();
    tiny.frames[1].size = 10;
    // The cut falls 10 bytes into frame 2's 16-byte header: 128 for the file header, 22 for frame
    // 1 (16 + 6), then 10.
    const Case cases[] = {
        {"wrong frame magic", wrong_magic.bytes(), "File internally damaged"},
        {"no ring frame", no_ring.bytes(), "File too short"},
        {"cut inside frame 2", fli_writer::cut(good().bytes(), 128 + 22 + 10), "File too short"},
        {"data of 64 KiB or more", big.bytes(), "65535"},
        {"size below 16", tiny.bytes(), "File too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = info_of(c.bytes);
        EXPECT_EQ(run.status, 1);
        // A refusal is one line on the error stream, while the report on standard output says
        // "refused: " as well.
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("refused: "), std::string::npos) << run.out;
    }
}
