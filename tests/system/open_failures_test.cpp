/*
 * Runs the whole program on paths it cannot open and on files it must turn down by their header,
 * expecting exit status 1 and a single line of text. Each test prepares its bad input on the host
 * and passes the path to expect_failure, which starts a new machine for it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fli_writer.h"
#include "vpc_host_file.h"
#include "machine.h"
#include "temp_file.h"
#include "vpc.h"

using fli_writer::Bytes;
using testing_pc::TempDir;
using testing_pc::TempFile;
using testing_pc::TestMachine;

namespace {

// The whole program on one file: the message alone, after mode 13h and back, no handle open.
void expect_failure(const std::string& path, const std::string& message) {
    TestMachine pc;
    EXPECT_EQ(pc.run_main({path}), 1);
    EXPECT_EQ(pc.lines(), std::vector<std::string>{message});
    EXPECT_EQ(pc.display().opens, 1);
    EXPECT_EQ(pc.display().closes, 1);
    EXPECT_FALSE(pc.display().is_open);
    EXPECT_EQ(vpc::current_video_mode(), 0x03);
    EXPECT_EQ(vpc::files_open(), 0u);
}

Bytes good_animation() {
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_BLACK);
    anim.add_ring();
    return anim.bytes();
}

}  // namespace

TEST(OpenFailures, WhatCannotBeOpenedIsReportedAsNotFound) {
    TempDir dir;
    testing_pc::TempSocket unopenable;

    // The last two exist: open() would accept a directory for reading, but refuses a socket.
    for (const std::string& path : {dir.path() + "/missing.fli", dir.path(), unopenable.path()}) {
        SCOPED_TRACE(path);
        expect_failure(path, "Can't find file");
    }
}

TEST(OpenFailures, AFileWithoutReadPermissionIsReportedAsNotFound) {
    TempFile file(good_animation());
    ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
    // Root can read a file of mode 0, so the test tries it first and skips if the open succeeds.
    const int probe = open(file.path().c_str(), O_RDONLY);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "this user reads files whatever their permissions";
    }
    expect_failure(file.path(), "Can't find file");
}

TEST(OpenFailures, AShortFileOrAWrongMagicIsNotTheRightType) {
    fli_writer::Header later;
    later.magic = 0xAF12;
    // Both cuts keep the right magic, at bytes 4 and 5, so length alone must get them refused; 127
    // is one byte short of the 128-byte header.
    const struct {
        const char* what;
        Bytes bytes;
    } table[] = {
        {"empty", {}},
        {"100 bytes", fli_writer::cut(good_animation(), 100)},
        {"127 bytes", fli_writer::cut(good_animation(), 127)},
        {"magic AF12h", fli_writer::header_bytes(later)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempFile file(row.bytes);
        expect_failure(file.path(), "Not correct type of file");
    }
}
