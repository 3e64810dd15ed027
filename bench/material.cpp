// Helpers for bench/flitool_material: frames of a camera panning and zooming over a picture,
// pictures fitted to the screen as flitool make fits them, and the PSNR of a 320x200 picture
// against a reference after the 6-bit round trip that karvelo shows.
//
//   bench_material pan WORLD.png OUT_DIR N [WxH]
//                                             N frames (640x480 unless WxH), f0001.png onward
//   bench_material fit IN.png OUT.png         IN fitted to 320x200, truecolour
//   bench_material psnr REF.png TEST.png ...  the PSNR of each TEST against REF, in dB
//   bench_material photos OUT_DIR N WxH       N photo-like JPEGs (p01.jpg onward), quality 90
//   bench_material dots OUT.gif WxH N         a GIF of N frames of one pixel each on a screen
//                                             of WxH
//   bench_material apng OUT.png WxH N         an animated PNG of N whole RGB frames of WxH,
//                                             smooth colour with fine detail, 0.1 s each
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "parallel.h"
#include "picture.h"
#include "read/png_reader.h"
#include "read/source_picture.h"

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

// What a camera gives: light that changes smoothly over the frame, detail at several scales
// and a little sensor noise, so that the file is as large as a photo's. Each photo its own.
int photos(const std::string& dir, int count, int width, int height) {
    parallel_for(static_cast<size_t>(count), [&](size_t n) {
        std::vector<uint8_t> rgb(3 * size_t(width) * size_t(height));
        uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 1;
        const double phase = 0.7 * double(n);
        for (int y = 0; y < height; ++y) {
            const double v = double(y) / height;
            for (int x = 0; x < width; ++x) {
                const double u = double(x) / width;
                seed = seed * 1664525u + 1013904223u;
                const double noise = double(seed >> 24) / 255.0 - 0.5;
                const double detail = std::sin(90 * u + 7 * std::sin(11 * v + phase)) *
                                      std::sin(70 * v + 5 * std::cos(9 * u));
                uint8_t* p = &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
                const double base[3] = {150 + 80 * std::sin(3 * u + phase),
                                        120 + 70 * std::cos(2 * v + u), 100 + 60 * std::sin(4 * v)};
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(
                        std::clamp(base[c] + 30 * detail + 14 * noise, 0.0, 255.0));
            }
        }
        tjhandle handle = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                        90, 0) == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%02zu.jpg", n + 1);
            std::ofstream(dir + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
        }
        tjFree(jpeg);
        tjDestroy(handle);
    });
    return 0;
}

// Frames of one white pixel, wandering over a black screen, a tenth of a second each: the
// smallest file that asks a reader to compose a large canvas many times.
int dots(const std::string& path, int width, int height, int count) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(width);
    put16(height);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // black and white
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0, 0x2C});
        put16(int(uint32_t(i) * 7919u % uint32_t(width)));
        put16(int(uint32_t(i) * 104729u % uint32_t(height)));
        put16(1);
        put16(1);
        // Code size 2: clear (4), index 1, end (5), three codes of 3 bits.
        out.insert(out.end(), {0, 2, 2, 0x4C, 0x01, 0});
    }
    out.push_back(0x3B);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return 0;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, static_cast<uint32_t>(crc32(0, &out[at], static_cast<uInt>(out.size() - at))));
}

// Frames of the kind a screen recording or a rendered animation holds at a large size: every
// pixel changes from frame to frame, and zlib finds a little to squeeze.
int apng(const std::string& path, int width, int height, int count) {
    std::vector<std::vector<uint8_t>> data(static_cast<size_t>(count));
    parallel_for(data.size(), [&](size_t n) {
        const size_t stride = 1 + 3 * size_t(width);
        std::vector<uint8_t> raw(stride * size_t(height));
        for (int y = 0; y < height; ++y) {
            uint8_t* row = &raw[stride * size_t(y)];
            row[0] = 1;  // Sub: each byte as its difference from the pixel to its left
            for (int x = 0; x < width; ++x) {
                const int v = (x * 3 + y * 2 + int(n) * 17) & 255;
                const int w = ((x ^ y) >> 3) & 63;
                const uint8_t c[3] = {uint8_t(v), uint8_t(255 - v + w), uint8_t((v + w * 2) & 255)};
                std::memcpy(&row[1 + 3 * size_t(x)], c, 3);
            }
            for (size_t i = stride - 1; i > 3; --i) row[i] = uint8_t(row[i] - row[i - 3]);
        }
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        data[n].resize(size);
        compress2(data[n].data(), &size, raw.data(), static_cast<uLong>(raw.size()), 3);
        data[n].resize(size);
    });
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> chunk;
    put_be32(chunk, uint32_t(width));
    put_be32(chunk, uint32_t(height));
    chunk.insert(chunk.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    put_chunk(out, "IHDR", chunk);
    chunk.clear();
    put_be32(chunk, uint32_t(count));
    put_be32(chunk, 0);
    put_chunk(out, "acTL", chunk);
    uint32_t sequence = 0;
    for (int n = 0; n < count; ++n) {
        chunk.clear();
        put_be32(chunk, sequence++);
        put_be32(chunk, uint32_t(width));
        put_be32(chunk, uint32_t(height));
        put_be32(chunk, 0);
        put_be32(chunk, 0);
        chunk.insert(chunk.end(), {0, 10, 0, 100, 0, 0});
        put_chunk(out, "fcTL", chunk);
        chunk.clear();
        if (n > 0) put_be32(chunk, sequence++);
        chunk.insert(chunk.end(), data[size_t(n)].begin(), data[size_t(n)].end());
        put_chunk(out, n == 0 ? "IDAT" : "fdAT", chunk);
    }
    put_chunk(out, "IEND", {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return 0;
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
        write(argv[3], fit_to_screen(read(argv[2]), FitMode::bars), SCREEN_WIDTH, SCREEN_HEIGHT);
        return 0;
    }
    if (mode == "psnr" && argc >= 4) {
        const SourcePicture ref = read(argv[2]);
        for (int i = 3; i < argc; ++i) std::printf("%.3f\n", psnr(ref.rgb, read(argv[i]).rgb));
        return 0;
    }
    if (mode == "photos" && argc == 5) {
        int width = 0, height = 0;
        if (std::sscanf(argv[4], "%dx%d", &width, &height) != 2) return 2;
        return photos(argv[2], std::atoi(argv[3]), width, height);
    }
    if (mode == "dots" && argc == 5) {
        int width = 0, height = 0;
        if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 2;
        return dots(argv[2], width, height, std::atoi(argv[4]));
    }
    if (mode == "apng" && argc == 5) {
        int width = 0, height = 0;
        if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 2;
        return apng(argv[2], width, height, std::atoi(argv[4]));
    }
    std::fprintf(stderr, "usage: bench_material pan|fit|psnr|photos|dots|apng ...\n");
    return 2;
}
