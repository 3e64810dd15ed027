// The player on DOS against the player on the virtual PC: after frames 1, 2, N and N+1 (the
// ring frame) of one animation, video memory and the DAC are the same, byte for byte. Every
// chunk type leaves its mark in one of those four pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dosbox_run.h"
#include "fli_writer.h"
#include "machine.h"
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

int16_t host_frames_wanted;
int16_t host_until(int16_t shown, int16_t, int16_t) {
    return shown < host_frames_wanted;
}

struct Picture {
    StatusCode status;
    Bytes dump;  // 64,000 bytes of video memory, then the 768 of the DAC
};

Picture host_picture(const std::string& path, int16_t frames) {
    testing_pc::TestMachine pc;
    video_set_mode(MODE_VGA_256);
    host_frames_wanted = frames;
    Picture picture;
    picture.status = play_animation(path.c_str(), 0, host_until);
    picture.dump.assign(vpc_video_memory, vpc_video_memory + SCREEN_BYTES);
    picture.dump.insert(picture.dump.end(), vpc::dac_entries(), vpc::dac_entries() + 768);
    return picture;
}

// The DOS side's files for the picture after frame n: Dn.BIN and Dn.TXT.
std::string dump_name(int16_t n) {
    std::string name = "D";
    name += std::to_string(n);
    return name;
}

}  // namespace

TEST(DosFrames, VideoMemoryAndDacMatchTheHostPlayerAfterFramesOneTwoNAndTheRing) {
    const std::vector<int16_t> after = {1, 2, 4, 5};
    dos_testing::DosboxRun dos;
    dos.put_file("ANIM.FLI", test_animation().bytes());
    const std::string path = (dos.folder() / "ANIM.FLI").string();

    std::vector<Picture> host;
    for (int16_t n : after) host.push_back(host_picture(path, n));
    for (const Picture& picture : host) ASSERT_EQ(picture.status, ST_OK);

    std::vector<std::string> commands;
    for (int16_t n : after) {
        const std::string name = dump_name(n);
        commands.push_back("FRAMES ANIM.FLI " + std::to_string(n) + " " + name + ".BIN > " + name +
                           ".TXT");
    }
    ASSERT_TRUE(dos.run(commands));

    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("after frame " + std::to_string(after[i]));
        const std::string name = dump_name(after[i]);
        EXPECT_EQ(dos.text(name + ".TXT"), "status " + std::to_string(host[i].status) + "\r\n");
        const Bytes dos_dump = dos.file(name + ".BIN");
        ASSERT_EQ(dos_dump.size(), host[i].dump.size());
        size_t first_difference = 0;
        while (first_difference < dos_dump.size() &&
               dos_dump[first_difference] == host[i].dump[first_difference]) {
            ++first_difference;
        }
        EXPECT_EQ(first_difference, dos_dump.size())
            << "first difference at byte " << first_difference;
    }
    // The pictures differ from one another, and the ring frame brings back the first.
    EXPECT_NE(host[0].dump, host[1].dump);
    EXPECT_NE(host[1].dump, host[2].dump);
    EXPECT_EQ(host[0].dump, host[3].dump);
}
