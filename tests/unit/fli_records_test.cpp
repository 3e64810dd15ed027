/*
 * Builds animation, frame and chunk headers with fli_writer, decodes them with the functions of
 * fli.h and compares the fields one by one. Negative counts and sizes that match no data go
 * through unchanged, so the decoders are held to reading the bytes, not to judging them. The last
 * test checks what the writer fills in when sizes and counts are left unset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fli.h"
#include "fli_writer.h"

using fli_writer::Bytes;

TEST(FliRecords, TheAnimationHeaderIsReadLittleEndianFieldByField) {
    fli_writer::Header h;
    h.size = 0x89ABCDEF;
    h.magic = FLI_MAGIC;
    // Negative here and in speed, so a field decoded as unsigned would show up as 65534 instead of
    // -2.
    h.frames = -2;
    h.width = 0x0140;
    h.height = 0x00C8;
    h.depth = 0x0108;
    h.flags = 0x8001;
    h.speed = -300;
    // Counting from 1 makes a shift by one byte visible at both ends: index 0 must give 1 and
    // index 109 must give 110.
    for (size_t i = 0; i < h.remainder.size(); ++i) h.remainder[i] = static_cast<uint8_t>(i + 1);
    const Bytes bytes = fli_writer::header_bytes(h);
    ASSERT_EQ(bytes.size(), ANIM_HEADER_SIZE);
    EXPECT_EQ(bytes[0], 0xEF);  // the writer itself is little-endian
    EXPECT_EQ(bytes[4], 0x11);
    EXPECT_EQ(bytes[5], 0xAF);

    AnimHeader got;
    decode_anim_header(bytes.data(), &got);
    EXPECT_EQ(got.size, 0x89ABCDEFu);
    EXPECT_EQ(got.magic, 0xAF11);
    EXPECT_EQ(got.frames, -2);
    EXPECT_EQ(got.width, 320);
    EXPECT_EQ(got.height, 200);
    EXPECT_EQ(got.depth, 0x0108);
    EXPECT_EQ(got.flags, 0x8001);
    EXPECT_EQ(got.speed, -300);
    EXPECT_EQ(got.remainder[0], 1);
    EXPECT_EQ(got.remainder[109], 110);
}

TEST(FliRecords, FrameAndChunkHeaders) {
    fli_writer::Frame f;
    // Values set by hand win over what the writer would count: two chunks follow, yet the header
    // carries the given size and -1 chunks.
    f.size = 0x00012345;
    f.chunk_count = -1;
    f.reserved = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first chunk takes 6 bytes of header and 2 of data. The second is a bare header of 6
    // bytes that claims a size far beyond the data.
    f.chunk(CHUNK_BRUN, {9, 9}).chunk_sized(0xF00D, 0x7654FFFE);
    const Bytes bytes = f.bytes();
    ASSERT_EQ(bytes.size(), FRAME_HEADER_SIZE + 8u + 6u);

    FrameHeader frame;
    decode_frame_header(bytes.data(), &frame);
    EXPECT_EQ(frame.size, 0x00012345u);
    EXPECT_EQ(frame.magic, FRAME_MAGIC);
    EXPECT_EQ(frame.chunks, -1);
    EXPECT_EQ(frame.reserved[0], 1);
    EXPECT_EQ(frame.reserved[7], 8);

    // Chunk headers are read where they lie in the frame's data.
    std::vector<uint8_t> data(bytes.begin() + FRAME_HEADER_SIZE, bytes.end());
    ChunkHeader chunk;
    decode_chunk_header(far_from_near(data.data()), 0, &chunk);
    EXPECT_EQ(chunk.size, 8u);
    EXPECT_EQ(chunk.type, CHUNK_BRUN);
    // The first chunk's size of 8 includes its own header, so it is also the offset of the next
    // chunk.
    decode_chunk_header(far_from_near(data.data()), 8, &chunk);
    EXPECT_EQ(chunk.size, 0x7654FFFEu);
    EXPECT_EQ(chunk.type, 0xF00D);
}

TEST(FliWriter, DefaultsCountWhatIsThere) {
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_BLACK);
    anim.add_frame();
    // The ring frame comes to 26 bytes: 16 of frame header, 6 + 3 of chunk and one trailing byte.
    anim.add_ring().chunk(CHUNK_COPY, Bytes(3, 0x55)).trailing = {0xAA};
    const Bytes bytes = anim.bytes();
    ASSERT_EQ(bytes.size(), 128u + (16 + 6) + 16 + (16 + 9 + 1));

    AnimHeader header;
    decode_anim_header(bytes.data(), &header);
    EXPECT_EQ(header.size, bytes.size());
    EXPECT_EQ(header.frames, 2);  // the ring frame is not counted
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 200);
    EXPECT_EQ(header.depth, 8);

    FrameHeader frame;
    decode_frame_header(&bytes[128], &frame);
    EXPECT_EQ(frame.size, 22u);
    EXPECT_EQ(frame.chunks, 1);
    // Steps over the animation header, the 22-byte first frame and the empty second frame, which
    // is a 16-byte header alone.
    decode_frame_header(&bytes[128 + 22 + 16], &frame);
    EXPECT_EQ(frame.size, 26u);  // trailing bytes inside the frame
    EXPECT_EQ(bytes.back(), 0xAA);

    EXPECT_EQ(fli_writer::cut(bytes, 100).size(), 100u);
    // A length past the end cuts nothing off.
    EXPECT_EQ(fli_writer::cut(bytes, 100000), bytes);
}
