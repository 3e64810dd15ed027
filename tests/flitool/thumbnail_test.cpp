// The thumbnailer a file manager runs: its Exec line as the desktop fills it in, and the PNG
// it writes, the first frame at 4:3 of an FLI or an FLC file, into the output a file manager
// holds open.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fli.h"
#include "flc_fixture.h"
#include "fli_writer.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// An 8x8 board of 40x25 blocks, block (i, j) in colour 8j + i + 1 of a palette where every
// colour differs; a second frame of another colour shows that only the first is taken.
constexpr int BLOCK_W = 40;
constexpr int BLOCK_H = 25;

uint8_t vga(int v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
int red(int index) {
    return (index * 5) % 64;
}
int green(int index) {
    return (index * 11 + 7) % 64;
}
int blue(int index) {
    return 63 - index % 64;
}

fli_writer::Bytes board_pixels();

fli_writer::Bytes board_animation() {
    fli_writer::Bytes colours = {1, 0, 0, 0};  // one packet: skip 0, all 256 colours
    for (int i = 0; i < 256; ++i) {
        colours.push_back(static_cast<uint8_t>(red(i)));
        colours.push_back(static_cast<uint8_t>(green(i)));
        colours.push_back(static_cast<uint8_t>(blue(i)));
    }
    const fli_writer::Bytes pixels = board_pixels();
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_COLOR, colours).chunk(CHUNK_COPY, pixels);
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 200));
    anim.add_ring().chunk(CHUNK_COPY, pixels);
    return anim.bytes();
}

// The board's pixels and its palette in 8-bit values.
fli_writer::Bytes board_pixels() {
    fli_writer::Bytes pixels(SCREEN_BYTES);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[static_cast<size_t>(y * 320 + x)] =
                static_cast<uint8_t>(8 * (y / BLOCK_H) + x / BLOCK_W + 1);
    return pixels;
}

fli_writer::Bytes board_palette_8() {
    fli_writer::Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(vga(red(i)));
        palette.push_back(vga(green(i)));
        palette.push_back(vga(blue(i)));
    }
    return palette;
}

// The board as an FLC file: 8-bit colours, a prefix chunk before frame 1, junk before frame
// 2 found by its offset, a second frame of one colour.
fli_writer::Bytes board_flc() {
    flc_fixture::File file;
    file.width = 320;
    file.height = 200;
    file.prefix = true;
    file.gap = 10;
    const fli_writer::Bytes board = board_pixels();
    const fli_writer::Bytes other(SCREEN_BYTES, 200);
    file.frames = {
        {{4, flc_fixture::colour_256(board_palette_8(), 0, 256)},
         {CHUNK_BRUN, flc_fixture::brun(board, 320, 200)}},
        {{CHUNK_BRUN, flc_fixture::brun(other, 320, 200)}},
        {{CHUNK_BRUN, flc_fixture::brun(board, 320, 200)}},
    };
    return file.bytes();
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[static_cast<size_t>(3 * (y * width + x))]; }
};

Png read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return png;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    return png;
}

// The thumbnailer's Exec line with %i, %o and %s filled in, without its program's name.
std::vector<std::string> exec_line(const std::string& in, const std::string& out, int size) {
    std::ifstream file(THUMBNAILER);
    std::vector<std::string> args;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        for (std::string w; words >> w;) {
            if (w == "%i") w = in;
            if (w == "%o") w = out;
            if (w == "%s") w = std::to_string(size);
            args.push_back(w);
        }
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
}

}  // namespace

TEST(Thumbnail, TheThumbnailersPngIsTheFirstFrameAt4To3OfAnFliOrAnFlcFile) {
    testing_pc::TempFile fli(board_animation());
    testing_pc::TempFile flc(board_flc());
    testing_pc::TempDir dir;
    // Sizes whose blocks land on whole pixels (shrunk and enlarged): every pixel is exactly
    // its block's colour, nothing of the second frame, nothing blended.
    for (const auto& [in, size] : {std::pair{fli.path(), 128},
                                   {fli.path(), 256},
                                   {fli.path(), 512},
                                   {flc.path(), 128},
                                   {flc.path(), 512}}) {
        SCOPED_TRACE(in + " at " + std::to_string(size));
        const std::string out = dir.path() + "/thumb-" + std::to_string(size) + ".png";
        const std::vector<std::string> args = exec_line(in, out, size);
        ASSERT_EQ(args.size(), 4u) << "Exec=flitool thumbnail %i %o %s";
        const ToolRun run = run_flitool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Png png = read_png(out);
        ASSERT_EQ(png.width, size);
        ASSERT_EQ(png.height, size * 3 / 4);
        const int block_w = size / 8;
        const int block_h = size * 3 / 4 / 8;
        int wrong = 0;
        for (int y = 0; y < png.height; ++y) {
            for (int x = 0; x < png.width; ++x) {
                const int index = 8 * (y / block_h) + x / block_w + 1;
                const uint8_t* p = png.at(x, y);
                if (p[0] != vga(red(index)) || p[1] != vga(green(index)) ||
                    p[2] != vga(blue(index)))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Thumbnail, AnySizeKeeps4To3AndAFileThePlayerRefusesFails) {
    testing_pc::TempFile fli(board_animation());
    testing_pc::TempDir dir;
    const std::string out = dir.path() + "/thumb.png";
    ASSERT_EQ(run_flitool({"thumbnail", fli.path(), out, "100"}).status, 0);
    const Png png = read_png(out);
    EXPECT_EQ(png.width, 100);
    EXPECT_EQ(png.height, 75);
    // Inside a block (12.5 x 9.375 pixels here) a pixel is the block's colour.
    EXPECT_EQ(png.at(5, 4)[0], vga(red(1)));
    EXPECT_EQ(png.at(95, 70)[2], vga(blue(64)));

    testing_pc::TempFile cut(fli_writer::cut(board_animation(), 200));
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"thumbnail", cut.path(), out + "2", "256"}, "File too short"},
        {{"thumbnail", dir.path() + "/none.fli", out + "2", "256"}, "No such file or directory"},
        {{"thumbnail", fli.path(), out + "2", "0"}, "SIZE"},
        {{"thumbnail", fli.path(), out + "2", "12x"}, "SIZE"},
        {{"thumbnail", fli.path(), out + "2"}, "a size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolRun run = run_flitool(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::ifstream(out + "2").good());
}

// A file manager such as tumbler makes the output file, keeps it open and reads the picture
// back through it: an output that exists, empty or a thumbnail made before, is written in
// place and keeps its permissions. A new one appears whole under its name, with no temporary
// file left.
TEST(Thumbnail, WritesAnOutputThatExistsInPlaceAndANewOneWhole) {
    testing_pc::TempFile fli(board_animation());
    testing_pc::TempDir dir;
    const std::string held = dir.path() + "/held.png";
    std::ofstream{held};
    ASSERT_EQ(chmod(held.c_str(), 0640), 0);
    std::ifstream reader(held, std::ios::binary);
    struct stat before {};
    ASSERT_EQ(stat(held.c_str(), &before), 0);

    const ToolRun run = run_flitool({"thumbnail", fli.path(), held, "128"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string seen((std::istreambuf_iterator<char>(reader)), {});
    ASSERT_GE(seen.size(), 8u);
    EXPECT_EQ(seen.substr(0, 8), "\x89PNG\r\n\x1a\n");
    struct stat after {};
    ASSERT_EQ(stat(held.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(static_cast<size_t>(after.st_size), seen.size());
    EXPECT_EQ(read_png(held).width, 128);
    // Made again over the one before.
    ASSERT_EQ(run_flitool({"thumbnail", fli.path(), held, "96"}).status, 0);
    ASSERT_EQ(stat(held.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_png(held).width, 96);

    const std::string fresh = dir.path() + "/fresh.png";
    ASSERT_EQ(run_flitool({"thumbnail", fli.path(), fresh, "64"}).status, 0);
    EXPECT_EQ(read_png(fresh).width, 64);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.png", "held.png"}));

    // A pipe is not written to (nor waited on), and a failure leaves the output as it was.
    const std::string pipe = dir.path() + "/pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const ToolRun to_pipe = run_flitool({"thumbnail", fli.path(), pipe, "64"});
    EXPECT_EQ(to_pipe.status, 1);
    testing_pc::TempFile cut(fli_writer::cut(board_animation(), 200));
    EXPECT_EQ(run_flitool({"thumbnail", cut.path(), held, "64"}).status, 1);
    EXPECT_EQ(read_png(held).width, 96);
}

// An FLC picture of another size than the screen's keeps its own proportions, SIZE pixels on
// its longer side; a cut one fails with the reason.
TEST(Thumbnail, AnFlcOfAnotherSizeKeepsItsProportions) {
    flc_fixture::File file;
    file.width = 64;
    file.height = 128;
    fli_writer::Bytes picture(64 * 128, 1);
    std::fill(picture.begin() + 64 * 64, picture.end(), 2);
    file.frames = {{{4, flc_fixture::colour_256(board_palette_8(), 0, 256)},
                    {CHUNK_BRUN, flc_fixture::brun(picture, 64, 128)}},
                   {{CHUNK_BRUN, flc_fixture::brun(picture, 64, 128)}}};
    testing_pc::TempFile flc(file.bytes());
    testing_pc::TempDir dir;
    const std::string out = dir.path() + "/tall.png";
    const ToolRun run = run_flitool({"thumbnail", flc.path(), out, "96"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = read_png(out);
    ASSERT_EQ(png.width, 48);
    ASSERT_EQ(png.height, 96);
    EXPECT_EQ(png.at(20, 10)[1], vga(green(1)));
    EXPECT_EQ(png.at(20, 90)[1], vga(green(2)));

    testing_pc::TempFile cut(fli_writer::cut(file.bytes(), 300));
    const ToolRun failed = run_flitool({"thumbnail", cut.path(), out + "2", "96"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("frame 1"), std::string::npos) << failed.err;
}
