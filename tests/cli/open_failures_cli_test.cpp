/*
 * Runs the real binary on paths it has to refuse and checks that each run ends with status 1 and
 * one exact line of output. A path that can't be opened and a file with the wrong contents get
 * different messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fli_writer.h"
#include "run_karvelo.h"
#include "temp_file.h"

using fli_writer::Bytes;
using testing_pc::TempDir;
using testing_pc::TempFile;

namespace {

void expect_message(const std::string& path, const std::string& message) {
    const ProgramResult result = run_karvelo({path});
    EXPECT_EQ(result.exit_status, 1);
    // Comparing the whole list makes an extra line, such as a banner before the message, fail too.
    EXPECT_EQ(result.lines(), std::vector<std::string>{message});
}

}  // namespace

TEST(CliOpenFailures, WhatCannotBeOpenedIsNotFound) {
    TempDir dir;
    testing_pc::TempSocket unopenable;
    // The directory does exist, so the message covers more than a missing name.
    for (const std::string& path : {dir.path() + "/missing.fli", dir.path(), unopenable.path()}) {
        SCOPED_TRACE(path);
        expect_message(path, "Can't find file");
    }
}

TEST(CliOpenFailures, AShortFileOrAWrongMagicIsNotTheRightType) {
    fli_writer::Header later;
    later.magic = 0xAF12;
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_BLACK);
    anim.add_ring();
    for (const Bytes& bytes :
         {fli_writer::cut(anim.bytes(), 100), fli_writer::header_bytes(later)}) {
        SCOPED_TRACE(bytes.size());
        TempFile file(bytes);
        expect_message(file.path(), "Not correct type of file");
    }
}
