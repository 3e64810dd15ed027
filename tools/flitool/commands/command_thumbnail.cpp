// flitool thumbnail: the first picture of an FLI file as a desktop's file manager shows it,
// for the freedesktop thumbnailer (data/karvelo.thumbnailer).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "dos_file.h"
#include "inspect/offscreen_screen.h"
#include "picture.h"
#include "player.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/png_writer.h"
#include "write/standard_stream.h"

const char* const THUMBNAIL_HELP =
    "usage: flitool thumbnail FILE.fli OUT.png SIZE\n"
    "\n"
    "Writes the animation's first picture, decoded as the player decodes it, as an RGB PNG\n"
    "SIZE pixels wide and three quarters of that high: the 320x200 screen as a 4:3 display\n"
    "shows it. Each pixel is the average of the picture's area under it. File managers run\n"
    "this through the thumbnailer karvelo installs (share/thumbnailers/karvelo.thumbnailer),\n"
    "with SIZE from 1 to 4096. Colours start from the VGA BIOS's mode 13h palette, as in\n"
    "karvelo. OUT.png may be - for standard output.\n";

namespace {

constexpr long LARGEST = 4096;

long parse_size(const std::string& text) {
    long size = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || size > LARGEST) {
            size = 0;
            break;
        }
        size = size * 10 + (c - '0');
    }
    if (text.empty() || size < 1 || size > LARGEST)
        throw ToolError("SIZE must be a number of pixels from 1 to 4096, not '" + text +
                        "' (see flitool thumbnail --help)");
    return size;
}

// The first frame's pixels and palette (8-bit values), as the player draws them.
Picture first_picture(const std::string& path, std::array<uint8_t, 768>* rgb_palette) {
    AnimHeader header{};
    const int16_t opened = open_animation(path.c_str(), &header);
    if (opened < 0) throw ToolError(path + ": " + status_text(opened));
    const uint16_t handle = static_cast<uint16_t>(opened);

    Picture picture;
    uint8_t colours[COLOUR_MAP_BYTES] = {};
    ScreenDesc screen = offscreen_screen(picture.pixels.data(), colours);
    load_mode_13h_palette(colours);
    const StatusCode status = read_frame(handle, &screen, 0);
    file_close(handle);
    if (status < 0) throw ToolError(path + ": frame 1: " + status_text(status));
    for (int i = 0; i < 768; ++i) (*rgb_palette)[i] = from_vga(colours[i] & 63);
    return picture;
}

// For one axis: how much of each of `from` source pixels falls under each of `to` output
// pixels, as (first source pixel, weights summing to 1).
struct Footprint {
    long first;
    std::vector<double> weights;
};

std::vector<Footprint> footprints(long from, long to) {
    std::vector<Footprint> out(static_cast<size_t>(to));
    const double scale = double(from) / double(to);
    for (long o = 0; o < to; ++o) {
        const double a = o * scale;
        const double b = (o + 1) * scale;
        Footprint& f = out[static_cast<size_t>(o)];
        f.first = static_cast<long>(std::floor(a));
        for (long s = f.first; s < from && s < b; ++s) {
            const double covered = std::min(b, double(s + 1)) - std::max(a, double(s));
            f.weights.push_back(covered / scale);
        }
    }
    return out;
}

// The picture as RGB, `width` x `height`, each pixel the area average of what it covers.
std::vector<uint8_t> scaled_rgb(const Picture& picture, const std::array<uint8_t, 768>& palette,
                                long width, long height) {
    const std::vector<Footprint> xs = footprints(SCREEN_WIDTH, width);
    const std::vector<Footprint> ys = footprints(SCREEN_HEIGHT, height);
    // Along x first, row by row of the source, then along y.
    std::vector<double> rows(static_cast<size_t>(SCREEN_HEIGHT * width * 3), 0.0);
    for (long y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* line = &picture.pixels[static_cast<size_t>(y * SCREEN_WIDTH)];
        double* out = &rows[static_cast<size_t>(y * width * 3)];
        for (long x = 0; x < width; ++x) {
            const Footprint& f = xs[static_cast<size_t>(x)];
            for (size_t k = 0; k < f.weights.size(); ++k) {
                const uint8_t* colour = &palette[3 * line[f.first + static_cast<long>(k)]];
                for (int c = 0; c < 3; ++c) out[3 * x + c] += f.weights[k] * colour[c];
            }
        }
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    for (long y = 0; y < height; ++y) {
        const Footprint& f = ys[static_cast<size_t>(y)];
        for (long i = 0; i < width * 3; ++i) {
            double sum = 0;
            for (size_t k = 0; k < f.weights.size(); ++k)
                sum += f.weights[k] * rows[static_cast<size_t>(
                                          (f.first + static_cast<long>(k)) * width * 3 + i)];
            rgb[static_cast<size_t>(y * width * 3 + i)] =
                static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return rgb;
}

}  // namespace

int command_thumbnail(const Args& args) {
    Args operands;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            throw ToolError("unknown option '" + a + "' (see flitool thumbnail --help)");
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 3)
        throw ToolError("thumbnail takes a file, an output file and a size "
                        "(see flitool thumbnail --help)");
    const std::string& path = operands[0];
    const long width = parse_size(operands[2]);
    const long height = std::max(1L, std::lround(width * 3.0 / 4.0));
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw ToolError(path + ": is a directory");

    std::array<uint8_t, 768> palette{};
    const Picture picture = first_picture(path, &palette);
    // A file manager shows the thumbnail once it has its name; it need not wait for the disk.
    const std::vector<uint8_t> rgb = scaled_rgb(picture, palette, width, height);
    if (is_standard_stream(operands[1]))
        write_standard_output(encode_rgb_png(rgb.data(), width, height));
    else
        write_file_atomically(operands[1], encode_rgb_png(rgb.data(), width, height), false);
    return 0;
}
