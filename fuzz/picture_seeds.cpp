// Writes the seeds of the readers flitool has for other formats: FLC files of every chunk
// type, animated GIFs with transparency and disposal (and one of LZW code size 11 without a
// colour table), JPEG files, baseline, progressive and CMYK, with and without an Exif block
// that turns them, and an animated PNG with every blend and disposal.
//
//   fuzz_picture_seeds OUT_DIR
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flc_fixture.h"
#include "fli.h"
#include "picture_fixtures.h"
#include "read/flc_reader.h"

namespace {

using flc_fixture::Bytes;

// Binary mode keeps the bytes as they are: a text stream may translate line ends on some systems.
void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Bands three pixels wide hold 0 to 6, and steps of four rows add 0 to 2, so values stay within 0
// to 8. `shift` slides the bands left: with shift 2 the pixel at x = 1 in the first row goes from
// 0 to 1, which gives the delta chunks something to encode.
Bytes picture(int width, int height, int shift) {
    Bytes p(size_t(width) * height);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>((i % width + shift) / 3 % 7 + i / width / 4 % 3);
    return p;
}

Bytes flc(int width, int height) {
    using namespace flc_fixture;
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
    const Bytes a = picture(width, height, 0);
    const Bytes b = picture(width, height, 2);
    const Bytes c = picture(width, height, 5);
    File f;
    f.width = width;
    f.height = height;
    f.prefix = true;
    // The order matters: each delta is made against the picture the frame before it leaves, b over
    // a and then c over b, so these frames cannot be swapped or dropped on their own.
    f.frames = {
        {{CHUNK_COLOR_256, colour_256(palette, 0, 256)},
         {CHUNK_THUMBNAIL, Bytes(12, 1)},
         {CHUNK_BRUN, brun(a, width, height)}},
        {{CHUNK_DELTA_WORDS, word_delta(b, a, width, height)}},
        {{CHUNK_LC, byte_delta(c, b, width, height)}, {CHUNK_COLOR, colour_64(palette, 3, 9)}},
        {{CHUNK_BLACK, {}}},
        {{CHUNK_COPY, a}}};
    return f.bytes();
}

Bytes jpeg(int width, int height, int flags) {
    std::vector<uint8_t> rgb(3 * size_t(width) * height);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13 / 7);
    tjhandle handle = tjInitCompress();
    // A null buffer and a size of 0 let TurboJPEG allocate the output, so it is copied into
    // `bytes` before tjFree releases it. The pitch of 0 in the call means rows packed at 3 * width
    // bytes.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, flags);
    Bytes bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_picture_seeds OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    for (const char* t : {"flc_reader", "gif_reader", "jpeg_reader", "apng_reader"})
        std::filesystem::create_directories(out / t);
    write(out / "flc_reader" / "odd.flc", flc(33, 20));
    write(out / "flc_reader" / "screen.flc", flc(320, 200));

    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i);
    auto block = [](int l, int t, int w, int h, uint8_t index, int transparent, int disposal) {
        return GifFrame{l, t,           w,       h, std::vector<uint8_t>(size_t(w) * h, index),
                        5, transparent, disposal};
    };
    write_gif((out / "gif_reader" / "anim.gif").string(), 24, 16, palette,
              {block(0, 0, 24, 16, 1, -1, 1), block(4, 4, 8, 8, 2, 2, 2),
               block(10, 2, 6, 6, 3, -1, 3), block(0, 0, 24, 16, 0, 0, 1)});
    write(out / "jpeg_reader" / "baseline.jpg", jpeg(40, 24, 0));
    write(out / "jpeg_reader" / "progressive.jpg", jpeg(17, 9, TJFLAG_PROGRESSIVE));
    write(out / "jpeg_reader" / "turned.jpg", with_app1(jpeg(40, 24, 0), exif_block(6, false)));
    write(out / "jpeg_reader" / "mirrored.jpg",
          with_app1(jpeg(17, 9, TJFLAG_PROGRESSIVE), exif_block(7, true)));
    write(out / "gif_reader" / "greys.gif",
          gif_by_hand(20, 12, {}, {RawGifFrame{2, 1, 9, 7, std::vector<uint8_t>(63, 200), 4, 11}},
                      false));
    std::vector<uint8_t> cmyk(4 * 24 * 16);
    for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<uint8_t>(i * 29 / 5);
    write(out / "jpeg_reader" / "cmyk.jpg", cmyk_jpeg_bytes(cmyk, 24, 16));
    std::vector<ApngFrame> frames;
    for (int n = 0; n < 4; ++n) {
        ApngFrame f{n, n * 2, 16 - 2 * n, 10 - 2 * n, {}, 40 * (n + 1), n % 2, n % 3};
        if (n == 0) f.width = 20, f.height = 12;  // the default picture, as large as the canvas
        f.rgba.resize(4 * size_t(f.width) * size_t(f.height));
        for (size_t i = 0; i < f.rgba.size(); ++i) f.rgba[i] = static_cast<uint8_t>(i * (n + 3));
        frames.push_back(std::move(f));
    }
    write(out / "apng_reader" / "anim.png", apng_bytes(20, 12, frames));

    // The animations again with a last byte that asks for them fitted with each filter, over
    // a background of its own or not (fuzz/picture_options.h); a GIF or PNG ignores what
    // follows its end.
    std::ifstream gif(out / "gif_reader" / "anim.gif", std::ios::binary);
    const Bytes gif_bytes((std::istreambuf_iterator<char>(gif)), std::istreambuf_iterator<char>());
    const Bytes png_bytes = apng_bytes(20, 12, frames);
    for (const uint8_t last : {uint8_t{0x15}, uint8_t{0x1B}, uint8_t{0x1F}, uint8_t{0x08}}) {
        const std::string name = "options-" + std::to_string(last);
        Bytes g = gif_bytes, p = png_bytes;
        g.push_back(last);
        p.push_back(last);
        write(out / "gif_reader" / (name + ".gif"), g);
        write(out / "apng_reader" / (name + ".png"), p);
    }
    return 0;
}
