// The player on DOS against the player on the virtual PC: after frames 1, 2, N and N+1 (the
// ring frame) of one animation, video memory and the DAC are the same, byte for byte. Every
// chunk type leaves its mark in one of those four pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dosbox_run.h"
#include "fli_writer.h"
#include "machine.h"
#include "packet_lines.h"
#include "player.h"
#include "video_mode.h"
#include "vpc_vga.h"

using fli_writer::Bytes;

namespace {

// Every colour set, none of them the BIOS's default.
Bytes full_palette() {
    Bytes p = {1, 0, 0, 0};
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<uint8_t>(i & 63));
        p.push_back(static_cast<uint8_t>((i * 3 + 7) & 63));
        p.push_back(static_cast<uint8_t>((i * 7 + 1) & 63));
    }
    return p;
}

// Each line: runs of 40 and literals of 40 in turn.
Bytes brun_picture() {
    Bytes p;
    for (int y = 0; y < 200; ++y) {
        p.push_back(8);
        for (int k = 0; k < 4; ++k) {
            p.push_back(40);
            p.push_back(static_cast<uint8_t>(y + 17 * k));
            p.push_back(static_cast<uint8_t>(-40));
            for (int x = 0; x < 40; ++x) p.push_back(static_cast<uint8_t>(x * y + k));
        }
    }
    return p;
}

// Lines 10 to 12: three literal pixels after a skip of 5, then a run of four.
Bytes lc_lines() {
    Bytes p;
    fli_writer::put_le16(p, 10);
    fli_writer::put_le16(p, 3);
    for (uint8_t y = 0; y < 3; ++y) {
        Bytes line = {2, 5, 3, static_cast<uint8_t>(0xA0 + y), 0xB0, 0xC0, 0, 0xFC, 0xD0};
        p.insert(p.end(), line.begin(), line.end());
    }
    return p;
}

Bytes copy_picture() {
    Bytes p(SCREEN_BYTES);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
    return p;
}

fli_writer::Animation test_animation() {
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_COLOR, full_palette()).chunk(CHUNK_BRUN, brun_picture());
    anim.add_frame()
        .chunk(CHUNK_BLACK)
        .chunk(CHUNK_LC, lc_lines())
        .chunk(CHUNK_COLOR, Bytes{2, 0, 10, 2, 1, 2, 3, 4, 5, 6, 5, 1, 60, 61, 62});
    anim.add_frame().chunk(CHUNK_COPY, copy_picture());
    Bytes last_line;
    fli_writer::put_le16(last_line, 199);
    fli_writer::put_le16(last_line, 1);
    last_line.insert(last_line.end(), {1, 300 - 256, 0x81, 0x5E});
    anim.add_frame().chunk(CHUNK_LC, last_line);
    anim.add_ring().chunk(CHUNK_COLOR, full_palette()).chunk(CHUNK_BRUN, brun_picture());
    return anim;
}

Bytes word(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes cut(const Bytes& b, size_t drop) {
    return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(drop));
}

// Frames whose lines go every way the decoders have: lines that stay inside, bottom lines
// and the payload's last lines that could reach a bound, and lines cut by the payload's end
// or the picture's, with runs and literals of every length at odd and even pixels.
fli_writer::Animation bounds_animation() {
    const Bytes blank(SCREEN_BYTES, 0);
    const Bytes brun = packet_lines::brun(blank).payload;
    const Bytes lc = packet_lines::lc(blank).payload;
    // Line 199's three runs of 127 reach past the picture's end, with the payload going on
    // well past them, so that only the picture can stop them.
    const Bytes overflowing =
        Bytes(199, 0) + Bytes{3, 127, 0x51, 127, 0x52, 127, 0x53} + Bytes(600, 0);
    // Lines 190 to 199: 255 packets of a skip of 255 and a literal of none.
    Bytes skipping = word(190) + word(10);
    for (int y = 0; y < 10; ++y) {
        skipping.push_back(255);
        for (int k = 0; k < 255; ++k) skipping = skipping + Bytes{255, 0};
    }
    const std::vector<std::pair<uint16_t, Bytes>> chunks = {
        {CHUNK_BRUN, brun},
        {CHUNK_LC, lc},
        {CHUNK_BRUN, cut(brun, 37)},   // inside the last line's literals
        {CHUNK_BRUN, cut(brun, 200)},  // a line before
        {CHUNK_LC, cut(lc, 1)},
        {CHUNK_LC, cut(lc, 150)},
        {CHUNK_BRUN, overflowing},
        // Line 199: a skip of 255 and a run of 128 cut at the picture's end; then a literal.
        {CHUNK_LC, word(199) + word(1) + Bytes{0x02, 0xFF, 0x80, 0x31, 0x00, 0xFF, 0x32}},
        {CHUNK_LC, word(199) + word(1) + Bytes{0x01, 0xFF, 0x80, 0x33} + Bytes(600, 0)},
        // The payload ends before a run's value: the run is not written.
        {CHUNK_LC, word(150) + word(1) + Bytes{0x02, 5, 3, 0x61, 0x62, 0x63, 2, 0xFE}},
        {CHUNK_BRUN, Bytes{2, 0xFD, 0x61, 0x62, 0x63, 4}},
        {CHUNK_LC, skipping},
    };
    fli_writer::Animation anim;
    for (size_t i = 0; i < chunks.size(); ++i) {
        fli_writer::Frame& frame = anim.add_frame();
        if (i == 0) frame.chunk(CHUNK_COLOR, full_palette());
        // On black, so that each frame shows where its decoding stopped; and a chunk of a
        // type no one reads after it, so that bytes read past the payload are not zero.
        frame.chunk(CHUNK_BLACK)
            .chunk(chunks[i].first, chunks[i].second)
            .chunk(0x7F, Bytes(42, 0xEE));
    }
    // Payloads followed, inside the frame, by bytes that would show if read as more packets
    // or lines (and that as a next chunk end the frame): a run or a literal ending at the
    // payload's end with packets still to come, empty lines going on past it, skips past
    // the picture's end that would wrap back into it, and bottom lines reaching past the
    // picture in payloads long enough to be tested by the line, also at the payload's end.
    const Bytes past = Bytes{0x55, 0x44, 0x33, 0x22, 0x7F, 0x7F} + Bytes(40, 0xA5);
    const Bytes run_past = Bytes{0x05, 0xF0, 0x77, 0x22, 0x7F, 0x7F} + Bytes(40, 0xA5);
    const Bytes line_past = Bytes{0x01, 0x05, 0xF0, 0x77, 0x7F, 0x7F} + Bytes(40, 0xA5);
    Bytes wrapping = word(199) + word(1) + Bytes{9};
    for (int k = 0; k < 8; ++k) wrapping = wrapping + Bytes{255, 0};
    wrapping = wrapping + Bytes{0, 3, 0x61, 0x62, 0x63};
    Bytes brun_above, lc_above = word(0) + word(200);
    for (int y = 0; y < 199; ++y) {
        brun_above.push_back(10);
        lc_above.push_back(10);
        for (int k = 0; k < 10; ++k) {
            brun_above = brun_above + Bytes{32, static_cast<uint8_t>(y + k)};
            lc_above = lc_above + Bytes{0, 0xE0, static_cast<uint8_t>(y + k)};
        }
    }
    // The third run reaches past the picture, the fourth is never reached.
    const Bytes bottom_brun = Bytes{4, 127, 0x51, 127, 0x52, 127, 0x53, 10, 0x57};
    const Bytes bottom_lc = Bytes{4, 0, 0x81, 0x54, 0, 0x81, 0x55, 0, 0x81, 0x56, 0, 0xF6, 0x57};
    // A packet of 128 pixels starting 127 before the picture's end, and one more after it.
    const Bytes edge_brun = Bytes{4, 127, 0x58, 66, 0x59, 0x80} + Bytes(128, 0x5A) + Bytes{5, 0x5B};
    const Bytes edge_lc = Bytes{3, 0, 0x80, 0x5C, 65, 0x80, 0x5D, 0, 0xFB, 0x5E};
    struct Ending {
        uint16_t type;
        Bytes payload, past;
    };
    const Ending ending[] = {
        {CHUNK_BRUN, Bytes{3, 4, 0x46, 4, 0x47}, past},
        {CHUNK_LC, word(0) + word(1) + Bytes{3, 0, 0xFC, 0x48, 2, 0xFC, 0x49}, run_past},
        {CHUNK_LC, word(0) + word(1) + Bytes{2, 1, 3, 0x4A, 0x4B, 0x4C}, past},
        {CHUNK_BRUN, Bytes{1, 5, 0x44} + Bytes(60, 0), past},
        {CHUNK_LC, word(0) + word(100) + Bytes{1, 0, 0xFE, 0x45} + Bytes(30, 0), line_past},
        {CHUNK_LC, wrapping, past},
        {CHUNK_BRUN, Bytes(199, 0) + bottom_brun + Bytes(3000, 0), past},
        {CHUNK_LC, word(199) + word(1) + bottom_lc + Bytes(3000, 0), past},
        {CHUNK_BRUN, brun_above + bottom_brun, past},
        {CHUNK_LC, lc_above + bottom_lc, past},
        {CHUNK_BRUN, Bytes(199, 0) + edge_brun, past},
        {CHUNK_BRUN, brun_above + edge_brun, past},
        {CHUNK_LC, word(199) + word(1) + edge_lc, past},
        {CHUNK_LC, lc_above + edge_lc, past},
    };
    for (const Ending& e : ending) {
        anim.add_frame()
            .chunk(CHUNK_BLACK)
            .chunk_sized(e.type, static_cast<uint32_t>(CHUNK_HEADER_SIZE + e.payload.size()),
                         e.payload + e.past);
    }
    // A chunk for each of the lower lines, empty lines down to it, and on it the fewest
    // packets at their largest that reach past the picture's end, with more lines after
    // it: every such line is cut there, wherever the walk's stretches of lines begin and
    // end.
    fli_writer::Frame& reaching = anim.add_frame().chunk(CHUNK_BLACK);
    for (uint16_t y = 100; y < SCREEN_HEIGHT; ++y) {
        const int packets = (SCREEN_BYTES - y * SCREEN_WIDTH) / 383 + 1;
        Bytes line = word(0) + word(200) + Bytes(y, 0) + Bytes{static_cast<uint8_t>(packets)};
        for (int k = 0; k < packets; ++k) line = line + Bytes{255, 0x80, static_cast<uint8_t>(y)};
        reaching.chunk(CHUNK_LC, line + Bytes(8, 0));
    }
    for (int y = 190; y < SCREEN_HEIGHT; ++y) {
        const int packets = (SCREEN_BYTES - y * SCREEN_WIDTH) / 128 + 1;
        Bytes lines(static_cast<size_t>(y), 0);
        lines.push_back(static_cast<uint8_t>(packets));
        for (int k = 0; k < packets; ++k) {
            lines.push_back(0x80);
            lines = lines + Bytes(128, static_cast<uint8_t>(y));
        }
        reaching.chunk(CHUNK_BRUN, lines + Bytes(8, 0));
    }
    anim.add_ring();
    return anim;
}

// A short palette from `first`, every colour `value`.
Bytes colours(uint8_t first, uint8_t count, uint8_t value) {
    return word(1) + Bytes{first, count} + Bytes(3u * count, value);
}

// Frames whose chunks go every way of the frame's chunk loop: COLOR past entry 255 (the map
// stops, the DAC wraps) and cut by the payload's end, COPY short and odd or longer than the
// picture, a chunk claiming more than its frame or less than its own header, more chunks
// counted than the frame holds, and chunks after one whose lines end on the checked decoding.
fli_writer::Animation chunk_animation() {
    Bytes cols(300);
    for (size_t i = 0; i < cols.size(); ++i) cols[i] = static_cast<uint8_t>(i % 64);
    Bytes odd(777);
    for (size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<uint8_t>(i * 5);
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_COLOR, full_palette()).chunk(CHUNK_BRUN, brun_picture());
    anim.add_frame().chunk(CHUNK_COLOR, word(1) + Bytes{200, 100} + cols);
    anim.add_frame()
        .chunk(CHUNK_COLOR, word(0xFFFF) + Bytes{0, 0} + Bytes(100, 0x15))
        .chunk(CHUNK_COPY, odd);
    anim.add_frame()
        .chunk(CHUNK_COLOR, word(2) + Bytes{255, 1, 1, 2, 3, 255, 1, 4, 5, 6})
        .chunk(CHUNK_COPY, copy_picture() + Bytes(77, 0x12));
    const Bytes brun = brun_picture();
    anim.add_frame()
        .chunk(CHUNK_COLOR, colours(3, 4, 0x21))
        .chunk_sized(CHUNK_BRUN, 60000, Bytes(brun.begin(), brun.begin() + 3000));
    // A chunk of 3 bytes of type 0 whose bytes from its fourth on would make a COLOR chunk.
    const Bytes inner = colours(20, 1, 0x26);
    anim.add_frame()
        .chunk(CHUNK_COLOR, colours(5, 4, 0x22))
        .chunk_sized(0, 0x03 | (static_cast<uint32_t>(CHUNK_HEADER_SIZE + inner.size()) << 24),
                     Bytes{0, CHUNK_COLOR, 0} + inner)
        .chunk(CHUNK_COLOR, colours(9, 4, 0x23));
    fli_writer::Frame& more = anim.add_frame().chunk(CHUNK_COLOR, colours(13, 4, 0x24));
    more.chunk_count = 5;
    fli_writer::Frame& fewer = anim.add_frame()
                                   .chunk(CHUNK_COLOR, colours(24, 4, 0x27))
                                   .chunk(CHUNK_COLOR, colours(28, 4, 0x28));
    fewer.chunk_count = 1;
    // LC lines asked for past the picture's last line.
    Bytes below = word(198) + word(5);
    for (uint8_t y = 0; y < 5; ++y)
        below = below + Bytes{1, 0, 0xF0, static_cast<uint8_t>(0x60 + y)};
    anim.add_frame().chunk(CHUNK_LC, below);
    anim.add_frame()
        .chunk(CHUNK_BLACK)
        .chunk(CHUNK_LC, cut(packet_lines::lc(Bytes(SCREEN_BYTES, 0)).payload, 150))
        .chunk(CHUNK_COLOR, colours(17, 4, 0x25))
        .chunk(CHUNK_COPY, odd);
    anim.add_ring();
    return anim;
}

int16_t host_frames_wanted;
int16_t host_until(int16_t shown, int16_t, int16_t) {
    return shown < host_frames_wanted;
}

struct Picture {
    StatusCode status;
    Bytes dump;  // the 64 KiB of video memory, the 768 bytes of the DAC, the colour map
};

Picture host_picture(const std::string& path, int16_t frames) {
    testing_pc::TestMachine pc;
    video_set_mode(MODE_VGA_256);
    // As a fresh DOS program's .bss has it.
    std::fill(std::begin(player_colour_map), std::end(player_colour_map), 0);
    host_frames_wanted = frames;
    Picture picture;
    picture.status = play_animation(path.c_str(), 0, host_until);
    picture.dump.assign(vpc_video_memory, vpc_video_memory + sizeof vpc_video_memory);
    picture.dump.insert(picture.dump.end(), vpc::dac_entries(), vpc::dac_entries() + 768);
    picture.dump.insert(picture.dump.end(), player_colour_map, player_colour_map + 768);
    return picture;
}

// The DOS side's files for the picture after frame n: Dn.BIN and Dn.TXT.
std::string dump_name(int16_t n) {
    std::string name = "D";
    name += std::to_string(n);
    return name;
}

// Plays `anim` on DOS and on the host and compares video memory, the DAC and the colour map
// after each of the frame counts in `after`; gives the host's pictures.
std::vector<Bytes> expect_dos_matches_host(const fli_writer::Animation& anim,
                                           const std::vector<int16_t>& after) {
    dos_testing::DosboxRun dos;
    dos.put_file("ANIM.FLI", anim.bytes());
    const std::string path = (dos.folder() / "ANIM.FLI").string();

    std::vector<Picture> host;
    for (int16_t n : after) host.push_back(host_picture(path, n));
    for (const Picture& picture : host) EXPECT_EQ(picture.status, ST_OK);

    std::vector<std::string> commands;
    for (int16_t n : after) {
        const std::string name = dump_name(n);
        commands.push_back("FRAMES ANIM.FLI " + std::to_string(n) + " " + name + ".BIN > " + name +
                           ".TXT");
    }
    EXPECT_TRUE(dos.run(commands));

    std::vector<Bytes> pictures;
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("after frame " + std::to_string(after[i]));
        const std::string name = dump_name(after[i]);
        EXPECT_EQ(dos.text(name + ".TXT"), "status " + std::to_string(host[i].status) + "\r\n");
        const Bytes dos_dump = dos.file(name + ".BIN");
        pictures.push_back(host[i].dump);
        if (dos_dump.size() != host[i].dump.size()) {
            ADD_FAILURE() << "dump of " << dos_dump.size() << " bytes";
            continue;
        }
        size_t first_difference = 0;
        while (first_difference < dos_dump.size() &&
               dos_dump[first_difference] == host[i].dump[first_difference]) {
            ++first_difference;
        }
        EXPECT_EQ(first_difference, dos_dump.size())
            << "first difference at byte " << first_difference;
    }
    return pictures;
}

// After every frame of `anim`, DOS and the host agree, and each frame changed what they show.
void expect_every_frame_matches_the_host(const fli_writer::Animation& anim) {
    std::vector<int16_t> after;
    for (int16_t n = 1; n <= static_cast<int16_t>(anim.frames.size()); ++n) after.push_back(n);
    const std::vector<Bytes> host = expect_dos_matches_host(anim, after);
    for (size_t i = 1; i < host.size(); ++i) EXPECT_NE(host[i], host[i - 1]) << "frame " << i + 1;
}

}  // namespace

TEST(DosFrames, VideoMemoryAndDacMatchTheHostPlayerAfterFramesOneTwoNAndTheRing) {
    const std::vector<Bytes> host = expect_dos_matches_host(test_animation(), {1, 2, 4, 5});
    ASSERT_EQ(host.size(), 4u);
    // The pictures differ from one another, and the ring frame brings back the first.
    EXPECT_NE(host[0], host[1]);
    EXPECT_NE(host[1], host[2]);
    EXPECT_EQ(host[0], host[3]);
}

TEST(DosFrames, EveryPathThroughTheLineDecodersMatchesTheHostPlayer) {
    expect_every_frame_matches_the_host(bounds_animation());
}

TEST(DosFrames, EveryPathThroughTheChunkLoopMatchesTheHostPlayer) {
    expect_every_frame_matches_the_host(chunk_animation());
}
