/*
 * Exercises opening, reading, seeking and closing files through small integer handles, where 0
 * means that nothing was opened. Tests create their files in temporary places, call the platform
 * functions, and compare results, positions and the number of files still open. PieceLog hooks
 * into the transfer function and collects the size of each request it makes. The recorder and the
 * open-file count are shared by the whole process, so a test has to close its handles and stop
 * recording before the next one starts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "vpc_host_file.h"
#include "temp_file.h"

using testing_pc::TempDir;
using testing_pc::TempFile;

namespace {

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    // The i / 256 term shifts the pattern by one every 256 bytes. Without it the bytes would
    // repeat, and a piece read from a wrong multiple of 256 would look right; byte 0 is 0, but
    // byte 49152 is 192.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// Records the pieces of one test and always stops recording.
struct PieceLog {
    // The recorder holds this vector's address, so a PieceLog must stay where it was built. The
    // destructor detaches it before the vector goes, also when an ASSERT leaves the test early.
    std::vector<uint32_t> pieces;
    PieceLog() { vpc::record_file_pieces(&pieces); }
    ~PieceLog() { vpc::record_file_pieces(nullptr); }
};

}  // namespace

TEST(FileAccess, ReadsGoInPiecesOfAtMost49152Bytes) {
    // The pieces are the sizes asked for, not the sizes received. Asking 60000 bytes' worth of
    // file for 100000 logs 49152 twice, although the second piece brings 10848.
    const struct {
        size_t file_size;
        int32_t asked;
        int32_t moved;
        std::vector<uint32_t> pieces;
    } table[] = {
        {100000, 100000, 100000, {49152, 49152, 1696}},
        {100, 128, 100, {128}},
        // A short piece ends the transfer: no call after the end of the file shows.
        {60000, 100000, 60000, {49152, 49152}},
        {49152, 49152, 49152, {49152}},
        {49152, 49153, 49152, {49152, 1}},
        {0, 16, 0, {16}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.asked);
        const std::vector<uint8_t> bytes = counting_bytes(row.file_size);
        TempFile file(bytes);
        const uint16_t handle = file_open(file.path().c_str(), 0);
        ASSERT_GT(handle, 0);

        // One spare byte lets the 0xEE check after the data work even when the whole count is
        // moved.
        std::vector<uint8_t> buffer(static_cast<size_t>(row.asked) + 1, 0xEE);
        PieceLog log;
        EXPECT_EQ(file_transfer(handle, buffer.data(), row.asked, DOS_READ), row.moved);
        EXPECT_EQ(log.pieces, row.pieces);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + row.moved, buffer.begin()));
        EXPECT_EQ(buffer[static_cast<size_t>(row.moved)], 0xEE);
        EXPECT_EQ(file_tell(handle), row.moved);
        file_close(handle);
    }
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(FileAccess, ACountOfZeroOrBelowMakesNoCall) {
    TempFile file(counting_bytes(300));
    const uint16_t handle = file_open(file.path().c_str(), 0);
    ASSERT_GT(handle, 0);
    uint8_t buffer[4] = {1, 2, 3, 4};
    PieceLog log;
    // The buffer has four bytes, so a negative count taken as unsigned would run far past it.
    for (int32_t count : {0, -1, -49152, INT32_MIN}) {
        EXPECT_EQ(file_transfer(handle, buffer, count, DOS_READ), 0) << count;
    }
    EXPECT_TRUE(log.pieces.empty());
    EXPECT_EQ(file_tell(handle), 0);
    EXPECT_EQ(buffer[0], 1);
    file_close(handle);
}

TEST(FileAccess, SeekAndTellGiveThePositionFromTheStart) {
    TempFile file(counting_bytes(1000));
    const uint16_t handle = file_open(file.path().c_str(), 0);
    ASSERT_GT(handle, 0);
    uint8_t buffer[128];
    ASSERT_EQ(file_transfer(handle, buffer, 128, DOS_READ), 128);
    EXPECT_EQ(file_tell(handle), 128);
    EXPECT_EQ(file_seek(handle, 500, SEEK_FROM_START), 500);
    EXPECT_EQ(file_seek(handle, -100, SEEK_FROM_CURRENT), 400);
    EXPECT_EQ(file_seek(handle, 0, SEEK_FROM_END), 1000);
    // Before the start: a failure, and the position stays.
    EXPECT_EQ(file_seek(handle, -1, SEEK_FROM_START), -1);
    EXPECT_EQ(file_tell(handle), 1000);
    EXPECT_EQ(file_seek(handle, 300, SEEK_FROM_START), 300);
    uint8_t byte = 0;
    EXPECT_EQ(file_transfer(handle, &byte, 1, DOS_READ), 1);
    // Reading after the seek shows that the file itself moved, not just a remembered number. Byte
    // 300 is 300 * 7 + 1 = 2101, which is 53 in eight bits.
    EXPECT_EQ(byte, counting_bytes(1000)[300]);
    file_close(handle);
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(FileAccess, WhatCannotBeOpenedGivesNoHandle) {
    TempDir dir;
    EXPECT_EQ(file_open((dir.path() + "/missing.fli").c_str(), 0), 0);
    // A plain read-only open of a directory succeeds on POSIX systems, so the refusal needs a
    // check of the file's type.
    EXPECT_EQ(file_open(dir.path().c_str(), 0), 0);
    EXPECT_EQ(file_open("", 0), 0);
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(FileAccess, APipeOrADeviceGivesNoHandleAndNoWait) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe.fli";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading may wait for a writer; if it does, a writer comes after a
    // while so that the test fails instead of hanging.
    std::atomic<bool> returned{false};
    // Starts at 1 so that the final 0 must come from file_open. It needs no atomic, because it is
    // read after the join.
    uint16_t handle = 1;
    std::thread opener([&] {
        handle = file_open(fifo.c_str(), 0);
        returned = true;
    });
    // Waits up to about two seconds. The outcome is saved in waited before a writer releases the
    // thread, since returned becomes true afterwards in either case.
    for (int i = 0; i < 200 && !returned; ++i) usleep(10000);
    const bool waited = !returned;
    if (waited) close(open(fifo.c_str(), O_WRONLY));
    opener.join();
    EXPECT_FALSE(waited);
    EXPECT_EQ(handle, 0);

    EXPECT_EQ(file_open("/dev/null", 0), 0);
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(FileAccess, AFreeDescriptorZeroIsNeverHandedOut) {
    TempFile file(counting_bytes(10));
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    // POSIX gives out the lowest free descriptor, so with 0 closed the next open would get it, and
    // 0 already stands for failure here.
    close(0);
    const uint16_t handle = file_open(file.path().c_str(), 0);
    // Standard input is restored before the checks, so a failing one does not leave it closed for
    // later tests.
    dup2(saved_stdin, 0);
    close(saved_stdin);
    EXPECT_GT(handle, 0);
    uint8_t buffer[10];
    EXPECT_EQ(file_transfer(handle, buffer, 10, DOS_READ), 10);
    EXPECT_EQ(vpc::files_open(), 1u);
    file_close(handle);
    EXPECT_EQ(vpc::files_open(), 0u);
}

TEST(FileAccess, HandlesNotOpenedHereAreLeftAlone) {
    // Standard output is open but is not an animation's handle.
    uint8_t byte = 'x';
    EXPECT_EQ(file_transfer(1, &byte, 1, DOS_WRITE), 0);
    EXPECT_EQ(file_seek(1, 0, SEEK_FROM_CURRENT), -1);
    file_close(1);
    // F_GETFD fails on a closed descriptor, so this shows that file_close(1) left standard output
    // open.
    EXPECT_NE(fcntl(1, F_GETFD), -1);
}
