// The decoders on hand-made payloads: the worked bytes and the cases that matter, each
// given as the bytes written where.
#include <gtest/gtest.h>

#include <string>

#include "decoder_blocks.h"
#include "machine.h"
#include "packet_lines.h"
#include "vpc_vga.h"

using namespace decoder_tests;

namespace {

// Offsets count bytes from the start of the expected buffer. Writes are laid down in order, so
// where two overlap the later one wins, as at byte 320 in
// LcNextLineStartsFromTheLineNotThePosition.
struct Write {
    size_t at;
    Bytes bytes;
};

// An empty list of writes means that the payload must change nothing, which is still checked
// against the full buffer.
struct Case {
    const char* name;
    uint16_t type;
    Bytes payload;
    std::vector<Write> writes;  // into the picture, or for COLOR the colour map
};

// Takes its left side by value, so the pieces of a payload can be chained without changing the
// originals.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes repeat(size_t n, uint8_t v) {
    return Bytes(n, v);
}
// The values wrap at 256: counting(768, 100) reaches 255 at index 155 and starts again from 0 at
// index 156.
Bytes counting(size_t n, uint8_t from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
    return b;
}
// Colours whose three bytes stay below 64.
Bytes colours(size_t n, uint8_t salt) {
    // Three bytes for each colour; the mask keeps them within the six bits a VGA DAC component
    // holds.
    Bytes b(3 * n);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 5 + salt) & 0x3F);
    return b;
}
// A BRUN line with no packets is just its packet count, one zero byte. A BRUN payload covers all
// 200 lines, so a case that fills one line adds 199 of these.
Bytes empty_lines(size_t n) {
    return repeat(n, 0);
}
// The whole picture as one write.
std::vector<Write> whole(const Bytes& picture) {
    return {{0, picture}};
}

std::vector<Case> cases() {
    const Bytes all_colours = colours(256, 9);
    // The helper returns the payload together with the picture it should decode to, so the two
    // length cases need no writes worked out by hand.
    const packet_lines::Lines brun_lengths = packet_lines::brun(patterned_picture());
    const packet_lines::Lines lc_lengths = packet_lines::lc(patterned_picture());
    // The count is a little-endian word, 0x0100. Each packet is a skip of 0, a count of 1 and
    // three colour bytes, so the payload is 2 + 256 * 5 = 1282 bytes long.
    Bytes one_per_packet = {0x00, 0x01};  // 256 packets
    for (int i = 0; i < 256; ++i)
        one_per_packet = one_per_packet + Bytes{0, 1} +
                         Bytes(all_colours.begin() + 3 * i, all_colours.begin() + 3 * i + 3);
    return {
        // BRUN: a positive size is a run, a negative one literal pixels.
        {"BrunWorkedLine",
         CHUNK_BRUN,
         Bytes{0x02, 0x03, 0x41, 0xFE, 0x42, 0x43} + empty_lines(199),
         {{0, {0x41, 0x41, 0x41, 0x42, 0x43}}}},
        {"BrunShortLinesKeepTheLineStep",
         CHUNK_BRUN,
         Bytes{0x01, 0x02, 0xAA, 0x01, 0x01, 0xBB} + empty_lines(198),
         {{0, {0xAA, 0xAA}}, {320, {0xBB}}}},
        {"BrunSize80hIs128Literals",
         CHUNK_BRUN,
         Bytes{0x01, 0x80} + counting(128, 3) + empty_lines(199),
         {{0, counting(128, 3)}}},
        {"BrunSizeFFhIsOneLiteral",
         CHUNK_BRUN,
         Bytes{0x01, 0xFF, 0x99} + empty_lines(199),
         {{0, {0x99}}}},
        {"BrunRunOfZeroStillTakesItsValue",
         CHUNK_BRUN,
         Bytes{0x02, 0x00, 0x55, 0x01, 0x66} + empty_lines(199),
         {{0, {0x66}}}},
        {"BrunPacketsRunOnPastTheLineEnd",
         CHUNK_BRUN,
         Bytes{0x03, 0x7F, 0x11, 0x7F, 0x22, 0x7F, 0x33, 0x01, 0x01, 0x44} + empty_lines(198),
         {{0, repeat(127, 0x11) + repeat(127, 0x22) + repeat(127, 0x33)}, {320, {0x44}}}},
        // Every run and literal length, odd and even offsets, down to the bottom lines.
        {"BrunEveryLength", CHUNK_BRUN, brun_lengths.payload, whole(brun_lengths.picture)},
        {"BrunLastLine",
         CHUNK_BRUN,
         empty_lines(199) + Bytes{0x01, 0x02, 0xEE},
         {{63680, {0xEE, 0xEE}}}},

        // LC: a positive size is literal pixels, a negative one a run.
        {"LcWorkedBytes",
         CHUNK_LC,
         {0x05, 0x00, 0x01, 0x00, 0x02, 0x0A, 0x02, 0x55, 0x66, 0x00, 0xFD, 0x77},
         {{5 * 320 + 10, {0x55, 0x66, 0x77, 0x77, 0x77}}}},
        {"LcEveryLength", CHUNK_LC, lc_lengths.payload, whole(lc_lengths.picture)},
        {"LcLine199Only",
         CHUNK_LC,
         {0xC7, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFE, 0x12},
         {{63680, {0x12, 0x12}}}},
        {"LcLineCountZeroChangesNothing",
         CHUNK_LC,
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFE, 0x12},
         {}},
        {"LcEmptyLineStillSteps",
         CHUNK_LC,
         {0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x03, 0xFF, 0x44},
         {{323, {0x44}}}},
        {"LcSize80hIsARunOf128",
         CHUNK_LC,
         {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80, 0x5A},
         {{0, repeat(128, 0x5A)}}},
        {"LcSizeFFhRepeatsOnce",
         CHUNK_LC,
         {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF, 0x5A},
         {{0, {0x5A}}}},
        {"LcLiteralOfZeroKeepsItsSkip",
         CHUNK_LC,
         {0x00, 0x00, 0x01, 0x00, 0x02, 0x05, 0x00, 0x03, 0x01, 0xAB},
         {{8, {0xAB}}}},
        {"LcNextLineStartsFromTheLineNotThePosition",
         CHUNK_LC,
         {0x00, 0x00, 0x02, 0x00, 0x01, 0xFA, 0x9C, 0x0C, 0x01, 0x00, 0x01, 0x0D},
         {{250, repeat(100, 0x0C)}, {320, {0x0D}}}},

        // COLOR into the colour map (the DAC is checked against the same writes).
        {"ColorWorkedBytes",
         CHUNK_COLOR,
         {0x01, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00},
         {{0, {0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00}}}},
        {"ColorCountZeroIs256",
         CHUNK_COLOR,
         Bytes{0x01, 0x00, 0x00, 0x00} + all_colours,
         {{0, all_colours}}},
        {"ColorSkipsAccumulate",
         CHUNK_COLOR,
         Bytes{0x02, 0x00, 0x0A, 0x02} + colours(2, 1) + Bytes{0x05, 0x01} + colours(1, 2),
         {{30, colours(2, 1)}, {51, colours(1, 2)}}},
        {"ColorNoPackets", CHUNK_COLOR, {0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03}, {}},
        {"Color256PacketsOfOne", CHUNK_COLOR, one_per_packet, {{0, all_colours}}},

        {"CopyWholePicture", CHUNK_COPY, counting(64000, 5), {{0, counting(64000, 5)}}},
        {"CopyShortOddPayloadFillsFromTheTop",
         CHUNK_COPY,
         counting(1001, 5),
         {{0, counting(1001, 5)}}},
        {"Black", CHUNK_BLACK, {}, {{0, repeat(64000, 0)}}},
    };
}

// Needs no state of its own: each row of the table arrives as the parameter, and the test body
// builds a fresh machine and fresh blocks for it.
class DecoderCase : public ::testing::TestWithParam<Case> {};

// Decodes one payload over a known picture and a known map, then applies the listed writes to a
// copy of the same start and compares whole buffers. A byte changed outside the writes fails the
// test just as a missing one does.
TEST_P(DecoderCase, WritesExactlyItsBytes) {
    const Case& c = GetParam();
    testing_pc::TestMachine machine;
    // A patterned start rather than a blank one makes stray zero bytes visible, and lets the Black
    // case prove that it really clears the picture.
    const Bytes start_picture = patterned_picture();
    const Bytes start_map = counting(768, 100);
    Block picture(start_picture), map(start_map);

    decode_payload(c.type, c.payload, picture, map, true);

    // COLOR writes are offsets into the 768-byte map, the other types' offsets into the 64000-byte
    // picture, so the chunk type picks which start the writes go onto.
    Bytes expected = c.type == CHUNK_COLOR ? start_map : start_picture;
    for (const Write& w : c.writes)
        std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + w.at);
    EXPECT_EQ((c.type == CHUNK_COLOR ? map : picture).bytes(), expected);
    // A COLOR chunk has two results to check, the map in memory and the DAC. They begin with
    // different contents, so entries the packets skip must keep their own old values in each.
    if (c.type == CHUNK_COLOR) {
        // The DAC takes the same colours over the mode 13h palette.
        Bytes dac(vpc::dac_default_palette(), vpc::dac_default_palette() + 768);
        for (const Write& w : c.writes)
            std::copy(w.bytes.begin(), w.bytes.end(), dac.begin() + w.at);
        EXPECT_EQ(Bytes(vpc::dac_entries(), vpc::dac_entries() + 768), dac);
    } else {
        // Chunks that draw pixels must leave the colour map as it was.
        EXPECT_EQ(map.bytes(), start_map);
    }
}

// The lambda names each test after its row. GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Decoders, DecoderCase, ::testing::ValuesIn(cases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
