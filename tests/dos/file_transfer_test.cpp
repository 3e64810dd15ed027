// DOS file access on DOS itself: a read larger than a segment lands byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dosbox_run.h"

namespace {

// The same pattern READFILE checks: it shifts with every 256 bytes and every 64 KiB, so a
// piece placed a paragraph or a segment off shows.
std::vector<uint8_t> pattern(uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i + 3 * (i >> 8) + 5 * (i >> 16));
    return bytes;
}

}  // namespace

TEST(DosFileTransfer, ReadsAHundredThousandBytesAcrossSegmentsAndStopsAtTheEnd) {
    dos_testing::DosboxRun dos;
    dos.put_file("BIG.BIN", pattern(100000));
    dos.put_file("SMALL.BIN", pattern(100));
    ASSERT_TRUE(dos.run({"READFILE BIG.BIN 100000 > BIG.TXT", "READFILE SMALL.BIN 128 > SMALL.TXT",
                         "READFILE NONE.BIN 10 > NONE.TXT"}));
    EXPECT_EQ(dos.text("BIG.TXT"),
              "handle above 0 1\r\nread 100000\r\ntell 100000\r\nwrong bytes 0\r\n"
              "first wrong -1\r\n");
    EXPECT_EQ(dos.text("SMALL.TXT"),
              "handle above 0 1\r\nread 100\r\ntell 100\r\nwrong bytes 0\r\nfirst wrong -1\r\n");
    EXPECT_EQ(dos.text("NONE.TXT"), "handle above 0 0\r\n");
}
