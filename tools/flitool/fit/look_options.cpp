/*
 * Turns option text into values and a palette file into a list of colours. The parsers compare
 * whole strings or digits and throw ToolError quoting the text they refuse. For a palette, the
 * file's own bytes choose the route: an FLI or FLC goes through FlcReader, anything else through
 * read_pictures. Both routes feed add_colour, whose list and set of keys travel together so that a
 * repeated colour is dropped.
 */
#include "fit/look_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "picture.h"
#include "read/flc_reader.h"
#include "tool_error.h"

int parse_colour_count(const std::string& text) {
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A tail that is not a digit, as in "16x", leaves `end` before the terminator.
    if (text.empty() || *end != '\0' || errno != 0 || v < 2 || v > 256)
        throw ToolError("--colors wants a number of colours from 2 to 256, not '" + text + "'");
    return static_cast<int>(v);
}

Dither parse_dither(const std::string& text) {
    if (text == "none") return Dither::none;
    if (text == "floyd-steinberg") return Dither::floyd_steinberg;
    if (text == "ordered") return Dither::ordered;
    throw ToolError("--dither wants none, floyd-steinberg or ordered, not '" + text + "'");
}

FitFilter parse_filter(const std::string& text) {
    if (text == "area") return FitFilter::area;
    if (text == "cubic") return FitFilter::cubic;
    if (text == "nearest") return FitFilter::nearest;
    throw ToolError("--filter wants area, cubic or nearest, not '" + text + "'");
}

std::array<uint8_t, 3> parse_colour(const std::string& text) {
    static const struct {
        const char* name;
        std::array<uint8_t, 3> rgb;
    } names[] = {{"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
                 {"gray", {128, 128, 128}}, {"red", {255, 0, 0}},       {"green", {0, 255, 0}},
                 {"blue", {0, 0, 255}},     {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},
                 {"magenta", {255, 0, 255}}};
    // Names match in lower case only: "Red" falls through to the error, while hex digits may be of
    // either case.
    for (const auto& n : names)
        if (text == n.name) return n.rgb;
    // With signs and spaces excluded here, the strtol below needs no checks of its own.
    const bool hex = text.size() > 1 && text[0] == '#' &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (hex && (text.size() == 7 || text.size() == 4)) {
        const int digits = text.size() == 7 ? 2 : 1;
        std::array<uint8_t, 3> rgb{};
        for (int k = 0; k < 3; ++k) {
            const long v = std::strtol(text.substr(1 + size_t(k * digits), size_t(digits)).c_str(),
                                       nullptr, 16);
            // A single digit is doubled, d * 16 + d: #48c gives 68, 136, 204, the same as #4488cc.
            rgb[size_t(k)] = static_cast<uint8_t>(digits == 1 ? v * 17 : v);
        }
        return rgb;
    }
    throw ToolError(
        "--background wants a colour as #rrggbb (such as #204080) or one of black, "
        "white, grey, red, green, blue, yellow, cyan, magenta; not '" +
        text + "'");
}

namespace {

// Each colour once, in the order first met, by its 6-bit VGA value.
void add_colour(std::vector<std::array<uint8_t, 3>>* out, std::set<uint32_t>* seen,
                const uint8_t* rgb) {
    // Colours that differ only below 6 bits share a key, and the 8-bit value met first is the one
    // kept.
    const uint32_t key =
        uint32_t(to_vga(rgb[0])) << 12 | uint32_t(to_vga(rgb[1])) << 6 | to_vga(rgb[2]);
    if (seen->insert(key).second) out->push_back({rgb[0], rgb[1], rgb[2]});
}

std::vector<std::array<uint8_t, 3>> palette_of_animation(const std::vector<uint8_t>& bytes) {
    FlcReader reader(bytes);
    if (!reader.next()) throw ToolError("the animation has no frame to take a palette from");
    std::vector<std::array<uint8_t, 3>> out;
    std::set<uint32_t> seen;
    // Repeats close up the list, so positions may differ from the file's: if entry 1 equals entry
    // 0, entry 2 moves to position 1.
    for (int i = 0; i < 256; ++i) add_colour(&out, &seen, &reader.palette()[3 * size_t(i)]);
    return out;
}

}  // namespace

std::vector<std::array<uint8_t, 3>> palette_from_file(const std::string& path) {
    std::vector<std::array<uint8_t, 3>> out;
    std::set<uint32_t> seen;
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    try {
        // The FLI and FLC magic numbers, 0xAF11 and 0xAF12, stored low byte first at offset 4; the
        // size test must precede the reads.
        if (bytes.size() >= 6 && (bytes[4] == 0x11 || bytes[4] == 0x12) && bytes[5] == 0xAF)
            return palette_of_animation(bytes);
    } catch (const ToolError& e) {
        throw ToolError(path + ": " + e.what() + "; give --palette a picture or a whole FLI file");
    }
    bool first = true;
    read_pictures(
        path,
        [&](SourcePicture&& p) {
            if (!first) return;  // the first picture of an animation
            first = false;
            // The palette goes in before the pixels to keep its order, unused entries included;
            // pixels then add only colours it lacks.
            if (p.paletted)
                for (int i = 0; i < p.palette_entries; ++i)
                    add_colour(&out, &seen, &p.palette[3 * size_t(i)]);
            // Scanning stops at the 257th colour, which is enough for the check below to refuse
            // the picture.
            for (size_t q = 0; q < p.rgb.size() && out.size() <= 256; q += 3)
                add_colour(&out, &seen, &p.rgb[q]);
        },
        nullptr);
    if (out.size() > 256)
        throw ToolError(path +
                        ": more than 256 colours (counted in 6-bit VGA values), more than "
                        "a palette holds; give --palette a picture of at most 256 colours, or "
                        "use --colors N to choose the colours");
    return out;
}
