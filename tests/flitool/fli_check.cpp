/*
 * Walks an FLI file twice and gathers both results in one CheckedFli. The first pass reads the raw
 * bytes and records the header's count, the speed and the chunk types; the second plays the file
 * through the player's own reader and keeps a copy of the screen after each stored frame. The
 * second runs only if the test has no fatal failure so far, so a caller may get an empty decoded
 * list. The remaining functions compare or summarise those results.
 */
#include "fli_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform.h"
#include "fli.h"
#include "inspect/chunk_check.h"
#include "inspect/offscreen_screen.h"
#include "player.h"
#include "temp_file.h"

std::set<uint16_t> CheckedFli::types() const {
    std::set<uint16_t> all;
    for (const auto& frame : chunks) all.insert(frame.begin(), frame.end());
    return all;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool same_on_screen(const Picture& a, const Picture& b) {
    if (a.pixels != b.pixels) return false;
    // The pixels are equal by now, so the indices used in a are those used in b; palette entries
    // that no pixel uses may differ.
    bool used[256] = {};
    for (uint8_t p : a.pixels) used[p] = true;
    for (int i = 0; i < 256; ++i)
        if (used[i] && std::memcmp(&a.palette[3 * i], &b.palette[3 * i], 3) != 0) return false;
    return true;
}

namespace {

void check_layout(const std::vector<uint8_t>& bytes, CheckedFli& out) {
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(get_le32(&bytes[0]), bytes.size()) << "the header's file size";
    ASSERT_EQ(get_le16(&bytes[4]), 0xAF11);
    // Read as signed: a stored 0x8000 or more turns negative and fails the check for at least one
    // frame below.
    out.frames = static_cast<int16_t>(get_le16(&bytes[6]));
    EXPECT_EQ(get_le16(&bytes[8]), 320);
    EXPECT_EQ(get_le16(&bytes[10]), 200);
    EXPECT_EQ(get_le16(&bytes[12]), 8);
    out.speed = static_cast<int16_t>(get_le16(&bytes[16]));
    ASSERT_GE(out.frames, 1);

    size_t at = 128;
    // The header's count leaves out the ring frame, hence <=: a count of 3 walks 4 stored frames.
    for (int f = 0; f <= out.frames; ++f) {
        SCOPED_TRACE("stored frame " + std::to_string(f + 1));
        ASSERT_LE(at + 16, bytes.size());
        const uint32_t size = get_le32(&bytes[at]);
        ASSERT_EQ(get_le16(&bytes[at + 4]), 0xF1FA);
        const int16_t count = static_cast<int16_t>(get_le16(&bytes[at + 6]));
        ASSERT_GE(size, 16u);
        ASSERT_LE(at + size, bytes.size());
        ASSERT_LE(size - 16, 0xFFFFu);
        std::vector<uint16_t> types;
        size_t offset = at + 16;
        for (int c = 0; c < count; ++c) {
            ASSERT_LE(offset + 6, at + size) << "chunk " << c + 1 << " inside its frame";
            const uint32_t chunk_size = get_le32(&bytes[offset]);
            const uint16_t type = get_le16(&bytes[offset + 4]);
            // The size includes the chunk's own 6-byte header; a smaller one would make chunk_size
            // - 6 wrap round.
            ASSERT_GE(chunk_size, 6u);
            ASSERT_LE(offset + chunk_size, at + size) << "chunk " << c + 1 << " inside its frame";
            EXPECT_NE(chunk_type_name(type), nullptr) << "type " << type;
            const ChunkReport report = check_chunk(type, &bytes[offset + 6], chunk_size - 6);
            EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
            types.push_back(type);
            offset += chunk_size;
        }
        EXPECT_EQ(offset, at + size) << "the chunks fill their frame exactly";
        out.chunks.push_back(types);
        at += size;
    }
    EXPECT_EQ(at, bytes.size()) << "nothing after the ring frame";
}

void decode_with_player(const std::vector<uint8_t>& bytes, CheckedFli& out) {
    testing_pc::TempFile file(bytes);
    AnimHeader header;
    const int16_t handle = open_animation(file.path().c_str(), &header);
    ASSERT_GT(handle, 0);
    Picture screen;
    // One screen serves the whole loop, since a frame may change only part of the picture before
    // it.
    ScreenDesc desc = offscreen_screen(screen.pixels.data(), screen.palette.data());
    for (int f = 0; f <= header.frames; ++f) {
        const StatusCode status = read_frame(static_cast<uint16_t>(handle), &desc, 0);
        EXPECT_EQ(status, ST_OK) << "stored frame " << f + 1;
        // Leaves the loop rather than the function, so that the handle is still closed; the count
        // check after it reports the missing frames.
        if (status != ST_OK) break;
        out.decoded.push_back(screen);
    }
    file_close(static_cast<uint16_t>(handle));
    ASSERT_EQ(out.decoded.size(), static_cast<size_t>(header.frames) + 1);
    EXPECT_TRUE(same_on_screen(out.decoded.back(), out.decoded.front()))
        << "the ring frame brings back frame 1";
}

}  // namespace

CheckedFli check_fli(const std::vector<uint8_t>& bytes) {
    CheckedFli out;
    check_layout(bytes, out);
    if (!::testing::Test::HasFatalFailure()) decode_with_player(bytes, out);
    return out;
}

CheckedFli check_fli_file(const std::string& path) {
    return check_fli(read_bytes(path));
}

std::vector<uint8_t> shown(const Picture& picture) {
    return picture_to_rgb(picture.pixels.data(), picture.palette.data());
}

std::vector<int> picture_frames(const CheckedFli& fli) {
    std::vector<int> frames;
    // Every stored frame but the ring frame.
    for (size_t i = 0; i + 1 < fli.chunks.size(); ++i) {
        // Frames with 2, 1 and 0 chunks and then a ring frame give {1, 2}. Testing i == 0 first
        // ensures that back() has an entry to count up.
        if (i == 0 || !fli.chunks[i].empty())
            frames.push_back(1);
        else
            ++frames.back();
    }
    return frames;
}
