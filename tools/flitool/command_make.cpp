// flitool make: PNG frames to an FLI file.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "animation.h"
#include "atomic_file.h"
#include "commands.h"
#include "palette_map.h"
#include "png_io.h"
#include "progress.h"
#include "tool_error.h"

const char* const MAKE_HELP =
    "usage: flitool make OUT.fli [--speed N] FRAME.png...\n"
    "\n"
    "Makes an FLI animation of the frames in the order given. Each frame is a 320x200 PNG,\n"
    "paletted or RGB, with at most 256 colours once reduced to 6-bit VGA values (v >> 2).\n"
    "A paletted frame keeps its own indices where that costs least. Frame 1 is stored whole,\n"
    "each later frame as the smallest of BRUN, LC and COPY against the one before (BLACK for\n"
    "a picture all of colour 0, nothing where nothing changed), with a COLOR chunk of the\n"
    "palette entries that change; the ring frame leads from the last frame back to frame 1.\n"
    "\n"
    "  --speed N   delay between frames in 1/70 s steps, 0 to 32767 (default 5)\n";

namespace {

constexpr int16_t DEFAULT_SPEED = 5;

int16_t parse_speed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < 0 || v > 32767)
        throw ToolError("--speed wants a whole number from 0 to 32767, not '" + text + "'");
    return static_cast<int16_t>(v);
}

void report(long done, long total, void* context) {
    static_cast<Progress*>(context)->step(done, total);
}

}  // namespace

int command_make(const Args& args) {
    std::string out;
    int16_t speed = DEFAULT_SPEED;
    std::vector<std::string> inputs;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--speed") {
            if (i + 1 == args.size()) throw ToolError("--speed wants a number");
            speed = parse_speed(args[++i]);
        } else if (options && a.rfind("--speed=", 0) == 0) {
            speed = parse_speed(a.substr(8));
        } else if (options && a.size() > 1 && a[0] == '-') {
            throw ToolError("unknown option '" + a + "' (see flitool make --help)");
        } else if (out.empty()) {
            out = a;
        } else {
            inputs.push_back(a);
        }
    }
    if (out.empty())
        throw ToolError("make wants an output file and frames (see flitool make --help)");
    if (inputs.empty()) throw ToolError("make wants at least one frame after " + out);
    if (inputs.size() > 32767) throw ToolError("more than 32767 frames");

    std::vector<Picture> pictures;
    pictures.reserve(inputs.size());
    {
        Progress reading("reading frames");
        for (size_t i = 0; i < inputs.size(); ++i) {
            reading.step(static_cast<long>(i + 1), static_cast<long>(inputs.size()));
            const PngFrame frame = read_png_frame(inputs[i]);
            pictures.push_back(
                map_frame(frame, pictures.empty() ? nullptr : &pictures.back(), inputs[i]));
        }
    }
    Progress encoding("encoding frames");
    const std::vector<uint8_t> file = encode_animation(pictures, speed, report, &encoding);
    encoding.clear();
    write_file_atomically(out, file);
    return 0;
}
