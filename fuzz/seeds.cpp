// Writes the fuzzers' seed inputs: sound files made with the FLI writer, one of each chunk
// type and a few faults, and any FLI files named on the command line (the demo). Each file
// also seeds the frame reader (its frames, the header left off) and the chunk decoder (each
// frame on its own).
//
//   fuzz_seeds OUT_DIR [FILE.fli ...]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encode.h"
#include "fli_writer.h"

using fli_writer::Bytes;

namespace {

// The same four-byte start as full_palette_payload, but with a count of 2 where that has 0, so
// just two colours of three bytes follow.
Bytes colour_payload() {
    return {0x01, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00};
}

// One packet, count 0: all 256 colours.
Bytes full_palette_payload() {
    Bytes out = {0x01, 0x00, 0x00, 0x00};
    // DAC components have six bits, and the three formulas stay within 0 to 63: colour 255 gets
    // 63, 0 and 63.
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<uint8_t>(i / 4));
        out.push_back(static_cast<uint8_t>(63 - i / 4));
        out.push_back(static_cast<uint8_t>(i % 64));
    }
    return out;
}

// Holds both kinds of LC packet, a literal of 2 bytes and a run, whose count FDh means 100h - FDh
// = 3 pixels.
Bytes delta_payload() {
    return {0x05, 0x00, 0x01, 0x00, 0x02, 0x0A, 0x02, 0x55, 0x66, 0x00, 0xFD, 0x77};
}

// Every line: a run of 127, 127 literals, a run of 66.
Bytes brun_payload() {
    Bytes out;
    for (int line = 0; line < SCREEN_HEIGHT; ++line) {
        out.push_back(3);
        out.push_back(0x7F);
        out.push_back(static_cast<uint8_t>(line));
        // 81h marks a literal of 100h - 81h = 127 bytes; with the two runs, 127 + 127 + 66 = 320
        // pixels fill the line exactly.
        out.push_back(0x81);
        for (int i = 0; i < 127; ++i) out.push_back(static_cast<uint8_t>(i + line));
        out.push_back(66);
        out.push_back(static_cast<uint8_t>(255 - line));
    }
    return out;
}

Bytes copy_payload() {
    Bytes out(SCREEN_BYTES);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i % 320 + i / 320);
    return out;
}

// Bands with a box moving over them, encoded as the tool encodes: frame 1 in BRUN, the
// changes in LC, the ring frame back to the start.
Bytes drawn_animation() {
    const auto picture = [](int box) {
        Bytes p(SCREEN_BYTES);
        for (size_t i = 0; i < p.size(); ++i) {
            p[i] = static_cast<uint8_t>((i % SCREEN_WIDTH) / 16 + i / SCREEN_WIDTH / 20);
        }
        // The box is 30 wide and moves 40 a step, so its old and new places never overlap: an LC
        // frame has to restore the bands where the box was as well as draw it anew. The bands'
        // values stay far below FFh, so box pixels differ from what they cover.
        for (int y = 50; y < 90; ++y) {
            for (int x = 0; x < 30; ++x) p[y * SCREEN_WIDTH + 40 * box + x] = 0xFF;
        }
        return p;
    };
    Bytes palette(COLOUR_MAP_BYTES);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);

    fli_writer::Animation anim;
    anim.add_frame()
        .chunk(CHUNK_COLOR, fli_writer::encode_color(palette))
        .chunk(CHUNK_BRUN, fli_writer::encode_brun(picture(0)));
    for (int f = 1; f < 4; ++f) {
        anim.add_frame().chunk(CHUNK_LC, fli_writer::encode_lc(picture(f), picture(f - 1)));
    }
    // Turns the last picture, box 3, back into box 0, so that a loop can go on with the second
    // frame without drawing the first again.
    anim.add_ring().chunk(CHUNK_LC, fli_writer::encode_lc(picture(0), picture(3)));
    return anim.bytes();
}

std::vector<std::pair<std::string, Bytes>> made_files() {
    std::vector<std::pair<std::string, Bytes>> files;
    files.emplace_back("drawn.fli", drawn_animation());

    fli_writer::Animation every_chunk;
    every_chunk.add_frame()
        .chunk(CHUNK_COLOR, full_palette_payload())
        .chunk(CHUNK_BRUN, brun_payload());
    every_chunk.add_frame().chunk(CHUNK_LC, delta_payload()).chunk(CHUNK_COLOR, colour_payload());
    // Type 14 is not one the decoders draw, so it has to be stepped over by its size to reach the
    // BLACK chunk behind it.
    every_chunk.add_frame().chunk(14, {1, 2, 3}).chunk(CHUNK_BLACK);
    every_chunk.add_ring().chunk(CHUNK_BRUN, brun_payload());
    files.emplace_back("every_chunk.fli", every_chunk.bytes());

    fli_writer::Animation copied;
    copied.header.speed = 0;
    copied.add_frame().chunk(CHUNK_COPY, copy_payload());
    copied.add_ring().chunk(CHUNK_LC, delta_payload());
    files.emplace_back("copy.fli", copied.bytes());

    fli_writer::Animation black;
    black.add_frame().chunk(CHUNK_BLACK);
    // A ring frame without chunks: the picture stays black.
    black.add_ring();
    files.emplace_back("black.fli", black.bytes());

    fli_writer::Animation odd;
    odd.header.frames = -1;
    odd.header.speed = -7;
    // The sizes given disagree with the payloads, 3 for 12 bytes here and FFFFh for 10 in the
    // ring, so a decoder meets one size that is too small and one that reaches past its frame.
    odd.add_frame().chunk_sized(CHUNK_LC, 3, delta_payload()).chunk(17, {0xFF});
    odd.add_ring().chunk_sized(CHUNK_COLOR, 0xFFFF, colour_payload());
    files.emplace_back("odd_sizes.fli", odd.bytes());

    fli_writer::Animation short_ring;
    short_ring.add_frame().chunk(CHUNK_COLOR, colour_payload());
    short_ring.add_ring().chunk(CHUNK_BRUN, brun_payload());
    // At 133 bytes a line the ring's BRUN payload is far longer than 400 bytes, so the cut leaves
    // that frame incomplete. frames_of then stops before it, as its size field reaches past the
    // end.
    files.emplace_back("cut.fli", fli_writer::cut(short_ring.bytes(), 400));
    return files;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed and its write does nothing, so this one check
    // covers both.
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The frames of a file by their size fields, as far as those stay inside it.
std::vector<Bytes> frames_of(const Bytes& file) {
    std::vector<Bytes> frames;
    size_t at = ANIM_HEADER_SIZE;
    while (at + FRAME_HEADER_SIZE <= file.size()) {
        const size_t size = get_le32(file.data() + at);
        // A size below the frame header would stall the walk (0 would never move on), and a wrong
        // size leaves no way to find the next frame, so the walk ends here. Subtracting is sound
        // because the loop keeps `at` inside the file: at 160 in a 200-byte file, 40 is taken and
        // 41 is not.
        if (size < FRAME_HEADER_SIZE || size > file.size() - at) break;
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR [FILE.fli ...]\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    for (const char* target : {"open_animation", "read_frame", "decode_chunks"}) {
        std::filesystem::create_directories(out / target);
    }

    std::vector<std::pair<std::string, Bytes>> files = made_files();
    for (int i = 2; i < argc; ++i) {
        // Only the last part of the path names the seed, so of two files with the same name the
        // later one's seeds replace the earlier one's.
        files.emplace_back(std::filesystem::path(argv[i]).filename().string(), read_file(argv[i]));
    }
    for (const auto& [name, bytes] : files) {
        write_file(out / "open_animation" / name, bytes);
        // A file no longer than the header has no frame bytes, and the iterator below would pass
        // its end if it were shorter.
        if (bytes.size() > ANIM_HEADER_SIZE) {
            write_file(out / "read_frame" / name,
                       Bytes(bytes.begin() + ANIM_HEADER_SIZE, bytes.end()));
        }
        const std::vector<Bytes> frames = frames_of(bytes);
        for (size_t f = 0; f < frames.size(); ++f) {
            // Frames are numbered from 1 and the ring counts as one: drawn.fli gives drawn.fli.1
            // to drawn.fli.5. Each seed keeps its frame header.
            write_file(out / "decode_chunks" / (name + "." + std::to_string(f + 1)), frames[f]);
        }
    }
    return 0;
}
