/*
 * Writes test pictures to PNG files and reads 320x200 ones back through libpng's simplified API,
 * throwing runtime_error with libpng's message when a call fails. The writers share one helper and
 * differ in the pixel format, size and palette they hand it.
 */
#include "png_fixtures.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

void Rgb::set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Rows are packed with no padding, so (10, 2) starts at byte 3 * (2 * 320 + 10) = 1950.
    // Nothing checks the range: x must be 0 to 319 and y 0 to 199.
    uint8_t* p = &bytes[3 * (y * 320 + x)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

void Rgb::fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    // The right and bottom edges are excluded: 0, 0, 320, 200 covers the whole picture.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, r, g, b);
}

namespace {

void write(const std::string& path, const void* pixels, int width, int height, png_uint_32 format,
           const std::vector<uint8_t>* palette = nullptr) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    // Entries are counted in colours, three bytes each: 768 bytes give 256.
    if (palette) image.colormap_entries = static_cast<png_uint_32>(palette->size() / 3);
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, 0,
                                 palette ? palette->data() : nullptr))
        throw std::runtime_error(std::string("cannot write ") + path + ": " + image.message);
}

}  // namespace

void write_rgb_png(const std::string& path, const Rgb& picture) {
    write(path, picture.bytes.data(), 320, 200, PNG_FORMAT_RGB);
}

void write_any_rgb_png(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                       int height) {
    write(path, rgb.data(), width, height, PNG_FORMAT_RGB);
}

void write_rgba_png(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                    int height) {
    write(path, rgba.data(), width, height, PNG_FORMAT_RGBA);
}

void write_paletted_png(const std::string& path, const std::vector<uint8_t>& indices,
                        const std::vector<uint8_t>& palette, int width, int height) {
    write(path, indices.data(), width, height, PNG_FORMAT_RGB_COLORMAP, &palette);
}

Rgb read_rgb_png(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    // The size must be checked before the pixels are read, because the buffer in Rgb holds exactly
    // 320x200 pixels. Leaving here skips the finishing call, so the image has to be freed by hand.
    if (image.width != 320 || image.height != 200) {
        png_image_free(&image);
        throw std::runtime_error(path + " is not 320x200");
    }
    image.format = PNG_FORMAT_RGB;
    Rgb out;
    if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    return out;
}
