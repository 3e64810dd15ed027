// The DOS file functions against a stand-in INT 21h: one megabyte of real-mode memory, a
// file of bytes, and a log of every call's registers; and the normalising of DOS's far
// pointers that their pieces step on with.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform.h"

namespace {

// Assigning a new StandInDos resets everything at once: memory to zeros, the file to empty, the
// position to 0, the log and the failure switches. The tests do so between cases, and `dos` stays
// valid because the object itself stays in place.
struct StandInDos {
    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);
    std::vector<uint8_t> file;
    uint32_t position = 0;
    bool open_fails = false;
    uint16_t device_info = 0x0002;  // IOCTL 4400h's DX: a file on drive C:
    int fail_call = -1;             // this call (counted from 0) sets the carry flag
    std::vector<IntRegs> calls;
};

// call_interrupt is a free function with no state of its own, so it finds the current test's DOS
// here; null outside a DosFile test.
StandInDos* dos = nullptr;

uint16_t serve(IntRegs& r) {
    // Taken before the call is logged, so the first call is 0. A call chosen to fail is still
    // logged, with its registers handed back unchanged.
    const int index = static_cast<int>(dos->calls.size());
    dos->calls.push_back(r);
    if (index == dos->fail_call) return FLAG_CARRY;
    switch (reg_high(r.ax)) {
        case DOS_OPEN:
            if (dos->open_fails) {
                r.ax = 2;
                return FLAG_CARRY;
            }
            r.ax = 5;
            return 0;
        case DOS_CLOSE:
            return 0;
        case DOS_IOCTL:
            if (reg_low(r.ax) != IOCTL_GET_DEVICE_INFO) return FLAG_CARRY;
            r.dx = dos->device_info;
            return 0;
        case DOS_READ: {
            uint16_t n = 0;
            // At the end of the file AX comes back smaller than CX, or 0, with the carry clear: a
            // short read is no error here.
            while (n < r.cx && dos->position < dos->file.size()) {
                // Real mode: the offset wraps inside the segment.
                const uint32_t linear = r.ds * 16u + static_cast<uint16_t>(r.dx + n);
                // The mask wraps addresses at 1 MiB, which also keeps the index inside `memory`.
                dos->memory[linear & 0xFFFFF] = dos->file[dos->position++];
                ++n;
            }
            r.ax = n;
            return 0;
        }
        case DOS_SEEK: {
            // CX:DX is one signed 32-bit distance: FFFFh:FFFFh means one byte back.
            const int32_t distance = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
            const int64_t base = reg_low(r.ax) == SEEK_FROM_START ? 0 : dos->position;
            // A target before the start fails and leaves the position alone. There is no upper
            // limit, so a seek far past the end succeeds.
            if (base + distance < 0) return FLAG_CARRY;
            dos->position = static_cast<uint32_t>(base + distance);
            r.ax = static_cast<uint16_t>(dos->position);
            r.dx = static_cast<uint16_t>(dos->position >> 16);
            return 0;
        }
    }
    return FLAG_CARRY;
}

class DosFile : public testing::Test {
  protected:
    DosFile() { dos = &state; }
    ~DosFile() override { dos = nullptr; }

    void make_file(size_t size) {
        state.file.resize(size);
        // Mixing in the second byte makes the pattern repeat only after 65,536 bytes, so a piece
        // landing 49,152 bytes off shows: byte 0 is 00h, byte C000h is C0h.
        for (size_t i = 0; i < size; ++i) state.file[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    bool landed_at(uint32_t linear, size_t count) const {
        for (size_t i = 0; i < count; ++i) {
            if (state.memory[linear + i] != state.file[i]) return false;
        }
        return true;
    }

    StandInDos state;
};

}  // namespace

// The platform's file functions reach this definition. Callers pass the same registers as `in` and
// `out`, so it works on a copy. An interrupt other than 21h, or one with no DosFile test running,
// reports carry.
uint16_t call_interrupt(uint8_t number, const IntRegs* in, IntRegs* out) {
    IntRegs r = *in;
    const uint16_t flags = number == 0x21 && dos != nullptr ? serve(r) : uint16_t{FLAG_CARRY};
    *out = r;
    return flags;
}

// 100,000 bytes go as 49,152 + 49,152 + 1,696. The first call takes the caller's pointer as it is;
// each later one starts C000h bytes on, with an offset below 16: 1000:0007 is followed by
// 1C00:0007.
TEST_F(DosFile, ALargeReadGoesInPiecesEachFromANormalisedPointer) {
    const struct {
        FarPtr buffer;
        std::vector<IntRegs> calls;  // ax, bx, cx, dx, si, di, ds, es
    } table[] = {
        {{0x0000, 0x1000},
         {{0x3F00, 5, 0xC000, 0x0000, 0, 0, 0x1000, 0},
          {0x3F00, 5, 0xC000, 0x0000, 0, 0, 0x1C00, 0},
          {0x3F00, 5, 1696, 0x0000, 0, 0, 0x2800, 0}}},
        {{0x0007, 0x1000},
         {{0x3F00, 5, 0xC000, 0x0007, 0, 0, 0x1000, 0},
          {0x3F00, 5, 0xC000, 0x0007, 0, 0, 0x1C00, 0},
          {0x3F00, 5, 1696, 0x0007, 0, 0, 0x2800, 0}}},
        // A first piece that fills its segment to the last byte: the next one starts in
        // the following 64 KiB, not back at the first piece.
        {{0x4000, 0x1000},
         {{0x3F00, 5, 0xC000, 0x4000, 0, 0, 0x1000, 0},
          {0x3F00, 5, 0xC000, 0x0000, 0, 0, 0x2000, 0},
          {0x3F00, 5, 1696, 0x0000, 0, 0, 0x2C00, 0}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.buffer.offset);
        state = StandInDos{};
        make_file(100000);
        EXPECT_EQ(file_transfer(5, row.buffer, 100000, DOS_READ), 100000);
        // Fatal on a mismatch, since the loop below indexes both lists by the same number.
        ASSERT_EQ(state.calls.size(), row.calls.size());
        for (size_t i = 0; i < row.calls.size(); ++i) {
            EXPECT_EQ(state.calls[i].ax, row.calls[i].ax) << i;
            EXPECT_EQ(state.calls[i].bx, row.calls[i].bx) << i;
            EXPECT_EQ(state.calls[i].cx, row.calls[i].cx) << i;
            EXPECT_EQ(state.calls[i].dx, row.calls[i].dx) << i;
            EXPECT_EQ(state.calls[i].ds, row.calls[i].ds) << i;
        }
        EXPECT_TRUE(landed_at(row.buffer.segment * 16u + row.buffer.offset, 100000));
    }
}

TEST_F(DosFile, AShortPieceOrACarryEndsTheTransferWithTheTotalSoFar) {
    make_file(100);
    // The file has 100 of the 128 bytes, so the first piece is short and no second call may
    // follow.
    EXPECT_EQ(file_transfer(5, FarPtr{0, 0x1000}, 128, DOS_READ), 100);
    EXPECT_EQ(state.calls.size(), 1u);

    state = StandInDos{};
    make_file(100000);
    // The second piece fails: only the first one's 49,152 bytes count, and the third is never
    // asked for.
    state.fail_call = 1;
    EXPECT_EQ(file_transfer(5, FarPtr{0, 0x1000}, 100000, DOS_READ), 49152);
    EXPECT_EQ(state.calls.size(), 2u);

    state = StandInDos{};
    // Counts of zero or less must not reach DOS at all, as the empty log confirms.
    for (int32_t count : {0, -1, INT32_MIN}) {
        EXPECT_EQ(file_transfer(5, FarPtr{0, 0x1000}, count, DOS_READ), 0);
    }
    EXPECT_TRUE(state.calls.empty());
}

TEST_F(DosFile, SeekPassesCxDxAndReturnsDxAx) {
    make_file(16);
    EXPECT_EQ(file_seek(5, 0x12345678, SEEK_FROM_START), 0x12345678);
    ASSERT_EQ(state.calls.size(), 1u);
    EXPECT_EQ(state.calls[0].ax, 0x4200);
    EXPECT_EQ(state.calls[0].bx, 5);
    EXPECT_EQ(state.calls[0].cx, 0x1234);
    EXPECT_EQ(state.calls[0].dx, 0x5678);

    // Telling the position is a seek by 0 from the current one, so it reads back what the first
    // seek set.
    EXPECT_EQ(file_tell(5), 0x12345678);
    EXPECT_EQ(state.calls[1].ax, 0x4201);
    EXPECT_EQ(state.calls[1].cx, 0);
    EXPECT_EQ(state.calls[1].dx, 0);

    // One byte more than the position, backwards, lands at -1: DOS refuses and the result is -1.
    // The distance crosses as two's complement, EDCBA987h.
    EXPECT_EQ(file_seek(5, -0x12345679, SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(state.calls[2].cx, 0xEDCB);
    EXPECT_EQ(state.calls[2].dx, 0xA987);
}

TEST_F(DosFile, OpenAsksWhetherTheHandleIsADeviceAndClosesADevice) {
    EXPECT_EQ(file_open("ANIM.FLI", 0), 5);
    ASSERT_EQ(state.calls.size(), 2u);
    EXPECT_EQ(state.calls[0].ax, 0x3D00);
    EXPECT_EQ(state.calls[1].ax, 0x4400);
    EXPECT_EQ(state.calls[1].bx, 5);

    // CON, NUL, AUX ...: opened by DOS, then closed and reported as no file.
    state = StandInDos{};
    // Bit 7 of this word marks a device; it is set in 80D3h and clear in the default 0002h.
    state.device_info = 0x80D3;
    EXPECT_EQ(file_open("CON", 0), 0);
    ASSERT_EQ(state.calls.size(), 3u);
    EXPECT_EQ(state.calls[2].ax >> 8, 0x3E);
    EXPECT_EQ(state.calls[2].bx, 5);

    // A DOS that cannot answer leaves the handle as it was opened.
    state = StandInDos{};
    state.device_info = 0x80D3;
    // Call 1 is the device query. The device word stays set, so only the carry can be what keeps
    // the handle open.
    state.fail_call = 1;
    EXPECT_EQ(file_open("ANIM.FLI", 0), 5);
    EXPECT_EQ(state.calls.size(), 2u);

    state = StandInDos{};
    state.open_fails = true;
    EXPECT_EQ(file_open("ANIM.FLI", 0), 0);
    // With no handle to ask about, a failed open is followed by neither a query nor a close.
    EXPECT_EQ(state.calls.size(), 1u);
    file_close(5);
    EXPECT_EQ(state.calls[1].ax >> 8, 0x3E);
    EXPECT_EQ(state.calls[1].bx, 5);
}

TEST(FarPointers, NormalisingKeepsTheAddressWithAnOffsetBelow16) {
    const struct {
        uint16_t offset, segment;
        uint16_t want_offset, want_segment;
    } table[] = {
        {0x0000, 0x1234, 0x0, 0x1234},
        {0x000F, 0x1234, 0xF, 0x1234},
        {0x0010, 0x1234, 0x0, 0x1235},
        {0x0011, 0x1234, 0x1, 0x1235},
        {0xC000, 0x2000, 0x0, 0x2C00},
        {0xC00F, 0x2000, 0xF, 0x2C00},
        {0xFFFF, 0x0000, 0xF, 0x0FFF},
        {0xFFFF, 0x9000, 0xF, 0x9FFF},
        {0x1234, 0xA000, 0x4, 0xA123},
        // Past the top of the segment numbers the segment wraps, as real mode's does.
        {0xFFFF, 0xFFFF, 0xF, 0x0FFE},
    };
    for (const auto& row : table) {
        // Advancing by 0 leaves only the normalising: the offset's upper 12 bits move into the
        // segment, so 1234:0011 becomes 1235:0001.
        const FarPtr p = far_advance(FarPtr{row.offset, row.segment}, 0);
        EXPECT_EQ(p.offset, row.want_offset) << row.offset << ":" << row.segment;
        EXPECT_EQ(p.segment, row.want_segment) << row.offset << ":" << row.segment;
        // Compared modulo 1 MiB for the last row: FFFF:FFFF is 10FFEFh, and its wrapped form
        // 0FFE:000F is 0FFEFh.
        EXPECT_EQ((p.segment * 16u + p.offset) & 0xFFFFF,
                  (row.segment * 16u + row.offset) & 0xFFFFF);
    }
}
