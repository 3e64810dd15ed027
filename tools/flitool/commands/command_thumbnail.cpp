// flitool thumbnail: the first picture of an FLI or FLC file as a desktop's file manager
// shows it, for the freedesktop thumbnailer (data/karvelo.thumbnailer).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "commands/commands.h"
#include "platform.h"
#include "inspect/offscreen_screen.h"
#include "picture.h"
#include "player.h"
#include "read/flc_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/output_guard.h"
#include "write/png_writer.h"
#include "write/standard_stream.h"

const char* const THUMBNAIL_HELP =
    "usage: flitool thumbnail FILE OUT.png SIZE\n"
    "\n"
    "Writes the animation's first picture as an RGB PNG. Of an FLI file, decoded as the\n"
    "player decodes it, SIZE pixels wide and three quarters of that high: the 320x200\n"
    "screen as a 4:3 display shows it, colours starting from the VGA BIOS's mode 13h\n"
    "palette as in karvelo. Of an FLC file, as flitool convert reads it: a 320x200 one the\n"
    "same way, any other size in its own proportions, SIZE pixels on its longer side. Each\n"
    "pixel is the average of the picture's area under it. An OUT.png that exists, empty\n"
    "or a PNG file, is written in place, so that a program holding it open reads the\n"
    "picture; any other file, and FILE itself, is refused. A new one appears only once it\n"
    "is whole; - is standard output. File managers run this through\n"
    "the thumbnailer karvelo installs (share/thumbnailers/karvelo.thumbnailer), with SIZE\n"
    "from 1 to 4096.\n";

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

// A first picture: its indices, row by row, and its palette of 8-bit values.
struct FirstPicture {
    long width = SCREEN_WIDTH;
    long height = SCREEN_HEIGHT;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
};

// The first frame of an FLI file, as the player draws it.
FirstPicture first_fli_picture(const std::string& path) {
    AnimHeader header{};
    const int16_t opened = open_animation(path.c_str(), &header);
    if (opened < 0)
        throw ToolError(path + ": " + status_text(opened) +
                        (opened == ST_NOT_FOUND  ? "; check the name and the folder"
                         : opened != ST_BAD_TYPE ? remake_way(path)
                         : what_it_is_instead(path).empty()
                             ? "; thumbnails are made of FLI and FLC files"
                             : ": " + what_it_is_instead(path)));
    const uint16_t handle = static_cast<uint16_t>(opened);

    Picture picture;
    uint8_t colours[COLOUR_MAP_BYTES] = {};
    ScreenDesc screen = offscreen_screen(picture.pixels.data(), colours);
    load_mode_13h_palette(colours);
    const StatusCode status = read_frame(handle, &screen, 0);
    file_close(handle);
    if (status < 0) throw ToolError(path + ": frame 1: " + status_text(status) + remake_way(path));
    FirstPicture first;
    first.pixels.assign(picture.pixels.begin(), picture.pixels.end());
    for (int i = 0; i < 768; ++i) first.palette[i] = from_vga(colours[i] & 63);
    return first;
}

// What of an FLC file its first frame needs: the header, then, from where the header puts
// frame 1, any prefix chunks and the frame itself, at most FIRST_FRAME_MOST bytes (a frame
// of the largest picture copied whole is 16 MiB). The header is made to say that frame 1
// follows it. A file's size says nothing of what one picture needs of it.
constexpr uint64_t FIRST_FRAME_MOST = 64ull << 20;

std::vector<uint8_t> flc_first_frame_bytes(std::ifstream& in, uint64_t file_size) {
    std::vector<uint8_t> bytes(ANIM_HEADER_SIZE);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), ANIM_HEADER_SIZE);
    uint64_t start = get_le32(&bytes[80]);
    if (start < ANIM_HEADER_SIZE || start >= file_size) start = ANIM_HEADER_SIZE;
    uint64_t end = start;
    for (int prefixes = 0; prefixes < 8; ++prefixes) {
        uint8_t frame[FRAME_HEADER_SIZE];
        in.seekg(static_cast<std::streamoff>(end));
        if (!in.read(reinterpret_cast<char*>(frame), FRAME_HEADER_SIZE)) break;
        end += std::max<uint32_t>(get_le32(frame), FRAME_HEADER_SIZE);
        if (get_le16(frame + 4) != FLC_PREFIX) break;
    }
    end = std::min({end, file_size, start + FIRST_FRAME_MOST});
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    bytes.resize(ANIM_HEADER_SIZE + (end - start));
    in.read(reinterpret_cast<char*>(&bytes[ANIM_HEADER_SIZE]),
            static_cast<std::streamsize>(end - start));
    bytes.resize(ANIM_HEADER_SIZE + static_cast<size_t>(in.gcount()));
    for (int i = 80; i < 88; ++i) bytes[static_cast<size_t>(i)] = 0;
    return bytes;
}

// The first frame of an FLC file as flitool convert reads it, with its 8-bit colours; false
// when the file is not an FLC file.
bool first_flc_picture(const std::string& path, FirstPicture* first) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const uint64_t file_size = static_cast<uint64_t>(in.tellg());
    uint8_t magic[6] = {};
    in.seekg(0);
    if (file_size < ANIM_HEADER_SIZE || !in.read(reinterpret_cast<char*>(magic), 6) ||
        get_le16(magic + 4) != FLC_MAGIC)
        return false;
    try {
        FlcReader reader(flc_first_frame_bytes(in, file_size));
        reader.next();
        first->width = reader.header().width;
        first->height = reader.header().height;
        first->pixels = reader.pixels();
        first->palette = reader.palette();
    } catch (const ToolError& e) {
        throw ToolError(path + ": " + e.what());
    }
    return true;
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

// The picture as RGB, `width` x `height`, each pixel the area average of what it covers:
// along x, each source row once as the output's rows reach it, then along y. Only the rows
// under one output row are held.
std::vector<uint8_t> scaled_rgb(const FirstPicture& picture, long width, long height) {
    const std::vector<Footprint> xs = footprints(picture.width, width);
    const std::vector<Footprint> ys = footprints(picture.height, height);
    auto scaled_row = [&](long y) {
        std::vector<double> out(static_cast<size_t>(width * 3), 0.0);
        const uint8_t* line = &picture.pixels[static_cast<size_t>(y * picture.width)];
        for (long x = 0; x < width; ++x) {
            const Footprint& f = xs[static_cast<size_t>(x)];
            for (size_t k = 0; k < f.weights.size(); ++k) {
                const uint8_t* colour = &picture.palette[3 * line[f.first + static_cast<long>(k)]];
                for (int c = 0; c < 3; ++c)
                    out[static_cast<size_t>(3 * x + c)] += f.weights[k] * colour[c];
            }
        }
        return out;
    };
    std::map<long, std::vector<double>> rows;
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    for (long y = 0; y < height; ++y) {
        const Footprint& f = ys[static_cast<size_t>(y)];
        while (!rows.empty() && rows.begin()->first < f.first) rows.erase(rows.begin());
        std::vector<const double*> under;
        for (size_t k = 0; k < f.weights.size(); ++k) {
            const long row = f.first + static_cast<long>(k);
            auto held = rows.find(row);
            if (held == rows.end()) held = rows.emplace(row, scaled_row(row)).first;
            under.push_back(held->second.data());
        }
        for (long i = 0; i < width * 3; ++i) {
            double sum = 0;
            for (size_t k = 0; k < f.weights.size(); ++k) sum += f.weights[k] * under[k][i];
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
        throw ToolError(
            "thumbnail takes a file, an output file and a size "
            "(see flitool thumbnail --help)");
    const std::string& path = operands[0];
    const long size = parse_size(operands[2]);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw ToolError(path + ": is a directory; name an FLI or FLC file");
    refuse_standard_input(path, "thumbnail");
    check_readable(path);
    if (!is_standard_stream(operands[1])) check_thumbnail_output(operands[1], path);

    FirstPicture picture;
    if (!first_flc_picture(path, &picture)) picture = first_fli_picture(path);
    // The screen's picture as a 4:3 display shows it; any other in its own proportions.
    long width = size;
    long height = std::max(1L, std::lround(size * 3.0 / 4.0));
    if (picture.width != SCREEN_WIDTH || picture.height != SCREEN_HEIGHT) {
        const double wide = double(picture.width) / double(picture.height);
        if (wide >= 1) {
            height = std::max(1L, std::lround(double(size) / wide));
        } else {
            width = std::max(1L, std::lround(double(size) * wide));
            height = size;
        }
    }
    const std::vector<uint8_t> rgb = scaled_rgb(picture, width, height);
    // A file manager that made the output and holds it open reads it back; one it names
    // anew shows it once it has its name, and need not wait for the disk.
    const std::vector<uint8_t> png = encode_rgb_png(rgb.data(), width, height);
    if (is_standard_stream(operands[1]))
        write_standard_output(png);
    else
        write_file_in_place(operands[1], png);
    return 0;
}
