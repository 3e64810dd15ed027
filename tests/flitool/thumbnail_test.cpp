// The thumbnailer a file manager runs: its Exec line as the desktop fills it in, and the PNG
// it writes, the first frame at 4:3.
#include <png.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fli.h"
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
int red(int index) { return (index * 5) % 64; }
int green(int index) { return (index * 11 + 7) % 64; }
int blue(int index) { return 63 - index % 64; }

fli_writer::Bytes board_animation() {
    fli_writer::Bytes colours = {1, 0, 0, 0};  // one packet: skip 0, all 256 colours
    for (int i = 0; i < 256; ++i) {
        colours.push_back(static_cast<uint8_t>(red(i)));
        colours.push_back(static_cast<uint8_t>(green(i)));
        colours.push_back(static_cast<uint8_t>(blue(i)));
    }
    fli_writer::Bytes pixels(SCREEN_BYTES);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[static_cast<size_t>(y * 320 + x)] =
                static_cast<uint8_t>(8 * (y / BLOCK_H) + x / BLOCK_W + 1);
    fli_writer::Animation anim;
    anim.add_frame().chunk(CHUNK_COLOR, colours).chunk(CHUNK_COPY, pixels);
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 200));
    anim.add_ring().chunk(CHUNK_COPY, pixels);
    return anim.bytes();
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

TEST(Thumbnail, TheThumbnailersPngIsTheFirstFrameAt4To3) {
    testing_pc::TempFile fli(board_animation());
    testing_pc::TempDir dir;
    // Sizes whose blocks land on whole pixels (shrunk and enlarged): every pixel is exactly
    // its block's colour, nothing of the second frame, nothing blended.
    for (const int size : {128, 256, 512}) {
        SCOPED_TRACE(size);
        const std::string out = dir.path() + "/thumb-" + std::to_string(size) + ".png";
        const std::vector<std::string> args = exec_line(fli.path(), out, size);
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
        {{"thumbnail", dir.path() + "/none.fli", out + "2", "256"}, "Can't find file"},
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
