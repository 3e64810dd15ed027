// Helpers for bench/flitool_material: frames of a camera panning and zooming over a picture,
// pictures fitted to the screen as flitool make fits them, and the PSNR of a 320x200 picture
// against a reference after the 6-bit round trip that karvelo shows.
//
//   bench_material pan WORLD.png OUT_DIR N [WxH]
//                                             N frames (640x480 unless WxH), f0001.png onward
//   bench_material fit IN.png OUT.png         IN fitted to 320x200, truecolour
//   bench_material psnr REF.png TEST.png ...  the PSNR of each TEST against REF, in dB
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "fit.h"
#include "parallel.h"
#include "picture.h"
#include "source_picture.h"

namespace {

SourcePicture read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    SourcePicture out;
    decode_png(
        bytes.data(), bytes.size(), [&](SourcePicture&& p) { out = std::move(p); }, nullptr);
    return out;
}

void write(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

// Bilinear sample of the world at (x, y).
void sample(const SourcePicture& w, double x, double y, uint8_t* out) {
    x = std::clamp(x, 0.0, w.width - 1.001);
    y = std::clamp(y, 0.0, w.height - 1.001);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return w.rgb[3 * (size_t(yy) * w.width + xx) + c]; };
        const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
        out[c] = static_cast<uint8_t>(std::lround(v));
    }
}

// The camera sees the same part of the world whatever the frame's size: a third of its width.
// Frames are made on every core.
int pan(const std::string& world_path, const std::string& dir, int frames, int width, int height) {
    const SourcePicture world = read(world_path);
    const double step = 0.32 * world.width / width;  // world pixels a frame pixel, unzoomed
    parallel_for(static_cast<size_t>(frames), [&](size_t f) {
        std::vector<uint8_t> rgb(3 * size_t(width) * size_t(height));
        const double t = double(f) / frames;
        const double zoom = 1.0 + 0.35 * std::sin(2 * std::numbers::pi * t);
        const double cx =
            world.width / 2.0 + world.width * 0.2 * std::sin(2 * std::numbers::pi * t * 2);
        const double cy =
            world.height / 2.0 + world.height * 0.15 * std::cos(2 * std::numbers::pi * t);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                sample(world, cx + (x - width / 2) * zoom * step,
                       cy + (y - height / 2) * zoom * step, &rgb[3 * (size_t(y) * width + x)]);
        char name[32];
        std::snprintf(name, sizeof name, "/f%04zu.png", f + 1);
        write(dir + name, rgb, width, height);
    });
    return 0;
}

double psnr(const std::vector<uint8_t>& ref, const std::vector<uint8_t>& test) {
    double sum = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const int shown = from_vga(to_vga(test[i]));
        sum += (ref[i] - shown) * (ref[i] - shown);
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / ref.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pan" && (argc == 5 || argc == 6)) {
        int width = 640, height = 480;
        if (argc == 6 && std::sscanf(argv[5], "%dx%d", &width, &height) != 2) return 2;
        return pan(argv[2], argv[3], std::atoi(argv[4]), width, height);
    }
    if (mode == "fit" && argc == 4) {
        write(argv[3], fit_to_screen(read(argv[2]), FitMode::bars), PICTURE_WIDTH, PICTURE_HEIGHT);
        return 0;
    }
    if (mode == "psnr" && argc >= 4) {
        const SourcePicture ref = read(argv[2]);
        for (int i = 3; i < argc; ++i) std::printf("%.3f\n", psnr(ref.rgb, read(argv[i]).rgb));
        return 0;
    }
    std::fprintf(stderr, "usage: bench_material pan|fit|psnr ...\n");
    return 2;
}
