// Hostile payloads: counts past the payload, skips and runs past the picture, indices past
// the colour map. Every block is exactly as large as the decoder may touch, so a sanitized
// build catches a stray access; the checks here say where the decoding stopped.
#include <gtest/gtest.h>

#include <random>

#include "decoder_blocks.h"
#include "encode.h"
#include "machine.h"
#include "packet_lines.h"
#include "vpc_vga.h"

using namespace decoder_tests;

namespace {

Bytes word(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes dac_now() {
    return Bytes(vpc::dac_entries(), vpc::dac_entries() + 768);
}

struct Screen {
    Bytes start = patterned_picture();
    Block picture{start};
    Block map{Bytes(768, 0x2A)};
};

TEST(DecoderBounds, LcRunIsCutAtThePictureEnd) {
    Screen s;
    // Line 199: skip 255 then a run of 128 reaches 63 pixels past the end; a further packet
    // is never reached.
    const Bytes payload = word(199) + word(1) + Bytes{0x02, 0xFF, 0x80, 0x31, 0x00, 0xFF, 0x32};
    decode_payload(CHUNK_LC, payload, s.picture, s.map);
    Bytes expected = s.start;
    std::fill(expected.begin() + 63680 + 255, expected.end(), 0x31);
    EXPECT_EQ(s.picture.bytes(), expected);
}

TEST(DecoderBounds, LcLiteralIsCutAtThePictureEnd) {
    Screen s;
    Bytes literal(100);
    for (size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<uint8_t>(0x80 + i);
    const Bytes payload = word(199) + word(1) + Bytes{0x01, 0xFF} + Bytes{100} + literal;
    // Skip 255, then 100 literals of which 65 fit.
    decode_payload(CHUNK_LC, payload, s.picture, s.map);
    Bytes expected = s.start;
    std::copy(literal.begin(), literal.begin() + 65, expected.begin() + 63935);
    EXPECT_EQ(s.picture.bytes(), expected);
}

TEST(DecoderBounds, LcLinesBelowThePictureWriteNothing) {
    for (uint16_t first : {200, 1000, 0xFFFF}) {
        Screen s;
        decode_payload(CHUNK_LC, word(first) + word(1) + Bytes{0x01, 0x00, 0xFF, 0x77}, s.picture,
                       s.map);
        EXPECT_EQ(s.picture.bytes(), s.start) << first;
    }
}

TEST(DecoderBounds, LcSkipsPastTheEndThenZeroLiteralsAreHarmless) {
    Screen s;
    // Line 198: skips carry the position past the picture with literals of 0, which write
    // nothing; line 199 still decodes.
    Bytes payload = word(198) + word(2) + Bytes{0x03, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    payload = payload + Bytes{0x01, 0x00, 0xFE, 0x66};
    decode_payload(CHUNK_LC, payload, s.picture, s.map);
    Bytes expected = s.start;
    expected[63680] = expected[63681] = 0x66;
    EXPECT_EQ(s.picture.bytes(), expected);
}

TEST(DecoderBounds, Lc255PacketsOnEveryLineStayInThePicture) {
    Screen s;
    // From line 100, 65,535 lines asked for, every one 255 runs of 128: the first line
    // already runs 640 pixels past the picture's end.
    Bytes payload = word(100) + word(0xFFFF);
    while (payload.size() + 1 + 255 * 3 <= 0xFFFF) {
        payload.push_back(255);
        for (int i = 0; i < 255; ++i) payload.insert(payload.end(), {0x00, 0x80, 0x5E});
    }
    decode_payload(CHUNK_LC, payload, s.picture, s.map);
    Bytes expected = s.start;
    std::fill(expected.begin() + 32000, expected.end(), 0x5E);
    EXPECT_EQ(s.picture.bytes(), expected);
}

TEST(DecoderBounds, Brun255PacketsOnEveryLineStayInThePicture) {
    for (uint16_t lines : {uint16_t{200}, uint16_t{0xFFFF}}) {
        Screen s;
        Bytes payload;
        while (payload.size() + 1 + 255 * 2 <= 0xFFFF) {
            payload.push_back(255);
            for (int i = 0; i < 255; ++i) payload.insert(payload.end(), {0x7F, 0x4D});
        }
        Block p(payload);
        decode_brun(p.far(), static_cast<uint16_t>(payload.size()), s.picture.far(), lines);
        EXPECT_EQ(s.picture.bytes(), Bytes(64000, 0x4D)) << lines;
    }
}

TEST(DecoderBounds, BrunLiteralsPastThePictureAreCut) {
    Screen s;
    // 199 empty lines, then line 199 with three literals of 128: 320 pixels fit.
    Bytes payload(199, 0);
    payload.push_back(3);
    for (int k = 0; k < 3; ++k) {
        payload.push_back(0x80);
        for (int i = 0; i < 128; ++i) payload.push_back(static_cast<uint8_t>(k * 128 + i));
    }
    decode_payload(CHUNK_BRUN, payload, s.picture, s.map);
    Bytes expected = s.start;
    for (int i = 0; i < 320; ++i) expected[63680 + i] = static_cast<uint8_t>(i);
    EXPECT_EQ(s.picture.bytes(), expected);
}

TEST(DecoderBounds, ColourIndicesPast255StayInTheMapWhileTheDacWraps) {
    testing_pc::TestMachine machine;
    Screen s;
    // Skip 200 then 100 colours: the map takes 200..255, the DAC 200..255 and 0..43.
    Bytes cols(300);
    for (size_t i = 0; i < cols.size(); ++i) cols[i] = static_cast<uint8_t>(i % 64);
    decode_payload(CHUNK_COLOR, word(1) + Bytes{200, 100} + cols, s.picture, s.map, true);

    Bytes map(768, 0x2A);
    std::copy(cols.begin(), cols.begin() + 168, map.begin() + 600);
    EXPECT_EQ(s.map.bytes(), map);
    Bytes dac(vpc::dac_default_palette(), vpc::dac_default_palette() + 768);
    std::copy(cols.begin(), cols.begin() + 168, dac.begin() + 600);
    std::copy(cols.begin() + 168, cols.end(), dac.begin());
    EXPECT_EQ(dac_now(), dac);
}

TEST(DecoderBounds, SkipsPast255EndTheMapButNotTheDac) {
    testing_pc::TestMachine machine;
    Screen s;
    // Entry 255, then skip 255 more: index 511, which the DAC takes as 255 again.
    decode_payload(CHUNK_COLOR, word(2) + Bytes{255, 1, 1, 2, 3, 255, 1, 4, 5, 6}, s.picture, s.map,
                   true);
    Bytes map(768, 0x2A);
    map[765] = 1, map[766] = 2, map[767] = 3;
    EXPECT_EQ(s.map.bytes(), map);
    const Bytes dac = dac_now();
    EXPECT_EQ(Bytes(dac.begin() + 765, dac.end()), (Bytes{4, 5, 6}));
}

TEST(DecoderBounds, ColoursCutByThePayloadEndAreDroppedWhole) {
    testing_pc::TestMachine machine;
    Screen s;
    // 256 colours announced, 100 bytes there: 33 whole colours, the 34th's red is dropped.
    Bytes cols(100, 0x15);
    decode_payload(CHUNK_COLOR, word(0xFFFF) + Bytes{0, 0} + cols, s.picture, s.map, true);
    Bytes map(768, 0x2A);
    std::fill(map.begin(), map.begin() + 99, 0x15);
    EXPECT_EQ(s.map.bytes(), map);
    Bytes dac(vpc::dac_default_palette(), vpc::dac_default_palette() + 768);
    std::fill(dac.begin(), dac.begin() + 99, 0x15);
    EXPECT_EQ(dac_now(), dac);
}

TEST(DecoderBounds, WordMovesStopAtThePictureAndThePayload) {
    Screen s;
    Bytes source(64000 + 77, 0x12);
    Block big(source);
    decode_copy(big.far(), static_cast<uint16_t>(source.size()), s.picture.far(), 0xFFFF);
    EXPECT_EQ(s.picture.bytes(), Bytes(64000, 0x12));

    Block none = Block::empty();
    decode_copy(none.far(), 0, s.picture.far(), 32000);
    EXPECT_EQ(s.picture.bytes(), Bytes(64000, 0x12));

    decode_black(s.picture.far(), 0xFFFF);
    EXPECT_EQ(s.picture.bytes(), Bytes(64000, 0));
}

// Every prefix of a valid chunk is a hostile chunk: decoding stops at the cut, having written
// a prefix (in decoding order) of what the whole chunk writes. The encoder's pixels come
// in increasing positions, so "prefix" is: the full result up to some pixel, the start after.
void expect_prefix_of(const Bytes& result, const Bytes& full, const Bytes& start) {
    size_t i = 0;
    while (i < result.size() && result[i] == full[i]) ++i;
    for (size_t j = i; j < result.size(); ++j) {
        if (result[j] != start[j]) {
            ADD_FAILURE() << "pixel " << j << " written after the cut at " << i;
            return;
        }
    }
}

TEST(DecoderBounds, EveryCutOfAValidChunkStaysInside) {
    std::mt19937 rng(7);
    const Bytes start = patterned_picture();
    Bytes target = start;
    for (size_t i = 0; i < target.size(); i += 1 + rng() % 9)
        std::fill_n(target.begin() + i, std::min<size_t>(rng() % 12, target.size() - i),
                    static_cast<uint8_t>(rng()));
    Bytes palette(768);
    for (auto& v : palette) v = static_cast<uint8_t>(rng() % 64);
    const packet_lines::Lines brun_lengths = packet_lines::brun(start);
    const packet_lines::Lines lc_lengths = packet_lines::lc(start);

    struct Chunk {
        uint16_t type;
        Bytes whole;
        const Bytes& result;  // the picture, or for COLOR the colour map, it leaves
    };
    const Chunk chunks[] = {
        {CHUNK_LC, fli_writer::encode_lc(target, start), target},
        {CHUNK_BRUN, fli_writer::encode_brun(target), target},
        {CHUNK_COPY, fli_writer::encode_copy(target), target},
        {CHUNK_COLOR, fli_writer::encode_color(palette), palette},
        // Four packets a line of every length: the last lines reach the payload's end.
        {CHUNK_BRUN, brun_lengths.payload, brun_lengths.picture},
        {CHUNK_LC, lc_lengths.payload, lc_lengths.picture},
    };
    testing_pc::TestMachine machine;
    for (const Chunk& chunk : chunks) {
        const Bytes& whole = chunk.whole;
        // Cuts near the start, spread through, and near the end.
        std::vector<size_t> cuts;
        for (size_t n = 0; n < 40 && n <= whole.size(); ++n) cuts.push_back(n);
        for (size_t n = 40; n < whole.size(); n += 1 + whole.size() / 300) cuts.push_back(n);
        for (size_t n = whole.size() > 600 ? whole.size() - 600 : 0; n <= whole.size(); ++n)
            cuts.push_back(n);
        for (size_t cut : cuts) {
            Block picture(start), map(Bytes(768, 0));
            decode_payload(chunk.type, Bytes(whole.begin(), whole.begin() + cut), picture, map,
                           true);
            if (chunk.type == CHUNK_COLOR) {
                expect_prefix_of(map.bytes(), chunk.result, Bytes(768, 0));
            } else {
                expect_prefix_of(picture.bytes(), chunk.result, start);
                if (cut == whole.size()) {
                    EXPECT_EQ(picture.bytes(), chunk.result);
                }
            }
            if (HasFailure()) {
                ADD_FAILURE() << "type " << chunk.type << " cut at " << cut;
                return;
            }
        }
    }
}

}  // namespace
