/*
 * Checks which files open_animation accepts, using real files in temporary storage. fli_writer
 * builds the bytes, open_bytes puts them in a file and opens it, and the result is either a
 * positive handle or a status such as ST_BAD_TYPE or ST_NOT_FOUND. The count from
 * vpc::files_open() is compared after the opens as well, so a handle left behind by a refused file
 * fails the test too.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "fli_writer.h"
#include "vpc_host_file.h"
#include "player.h"
#include "temp_file.h"

using fli_writer::Bytes;
using testing_pc::TempDir;
using testing_pc::TempFile;

namespace {

Bytes header_with_magic(uint16_t magic) {
    fli_writer::Header h;
    h.magic = magic;
    return fli_writer::header_bytes(h);
}

// A positive result is closed before it is returned, so callers may only compare the number, not
// use it as a handle.
int16_t open_bytes(const Bytes& bytes) {
    TempFile file(bytes);
    AnimHeader header;
    const int16_t result = open_animation(file.path().c_str(), &header);
    if (result > 0) file_close(static_cast<uint16_t>(result));
    return result;
}

}  // namespace

TEST(OpenAnimation, AnythingButAWholeHeaderWithMagicAF11IsNotTheRightType) {
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_BLACK);
    anim.add_ring();
    const Bytes good = anim.bytes();
    // The header is 128 bytes long, so the 127-byte cut misses by a single byte. AF10h differs
    // from AF11h in the lowest bit alone, and 11AFh would pass a check that read the word in the
    // wrong byte order.
    const struct {
        const char* what;
        Bytes bytes;
    } table[] = {
        {"empty", {}},
        {"100 bytes", fli_writer::cut(good, 100)},
        {"127 bytes", fli_writer::cut(good, 127)},
        {"the later format", header_with_magic(0xAF12)},
        {"one bit off", header_with_magic(0xAF10)},
        {"bytes swapped", header_with_magic(0x11AF)},
        {"a frame magic", header_with_magic(FRAME_MAGIC)},
    };
    for (const auto& row : table) {
        EXPECT_EQ(open_bytes(row.bytes), ST_BAD_TYPE) << row.what;
        // open_bytes closes positive results only, so for a refused file open_animation has to do
        // the closing itself.
        EXPECT_EQ(vpc::files_open(), 0u) << row.what;
    }
}

TEST(OpenAnimation, WhatCannotBeOpenedIsNotFound) {
    TempDir dir;
    testing_pc::TempSocket unopenable;

    // Linux lets a directory be opened for reading, so a check that merely waits for the open to
    // fail would let the second path through.
    for (const std::string& path : {dir.path() + "/missing.fli", dir.path(), unopenable.path()}) {
        AnimHeader header;
        EXPECT_EQ(open_animation(path.c_str(), &header), ST_NOT_FOUND) << path;
    }
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(OpenAnimation, AHeaderWithMagicAF11OpensWhateverItsSizes) {
    fli_writer::Animation anim;
    anim.header.width = 640;
    anim.header.height = 480;
    anim.header.depth = 16;
    anim.header.speed = 7;
    anim.add_frame().chunk(CHUNK_BLACK);
    anim.add_frame();
    // The ring frame is left out of the header's count, which stays at 2 for the two add_frame
    // calls.
    anim.add_ring();
    TempFile file(anim.bytes());

    AnimHeader header;
    const int16_t handle = open_animation(file.path().c_str(), &header);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(header.magic, FLI_MAGIC);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.frames, 2);
    EXPECT_EQ(header.speed, 7);
    // Positioned at frame 1.
    EXPECT_EQ(file_tell(static_cast<uint16_t>(handle)), 128);
    EXPECT_EQ(vpc::files_open(), 1u);
    file_close(static_cast<uint16_t>(handle));
    EXPECT_EQ(vpc::files_open(), 0u);

    // A header alone, no frames at all, is still of the right type.
    EXPECT_GT(open_bytes(header_with_magic(FLI_MAGIC)), 0);
    EXPECT_EQ(vpc::files_open(), 0u);
}
