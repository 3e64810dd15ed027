// flitool convert: an FLC or FLI file to an FLI file that karvelo plays.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands/commands.h"
#include "commands/options.h"
#include "encode/animation_builder.h"
#include "encode/speed.h"
#include "picture.h"
#include "progress.h"
#include "read/flc_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/output_guard.h"
#include "write/standard_stream.h"

const char* const CONVERT_HELP =
    "usage: flitool convert IN OUT.fli [OPTIONS]\n"
    "\n"
    "Makes an FLI file that karvelo plays of an FLC file (magic AF12h: any size, 8-bit\n"
    "colour values) or of an FLI file (to repair or re-encode it). 320x200 frames keep\n"
    "their pixels; other sizes are fitted to the screen as flitool make fits pictures.\n"
    "Colour values become 6-bit VGA values (v >> 2). An FLI keeps its speed; an FLC's\n"
    "milliseconds, the header's or a frame's own, are kept to within a step (karvelo's\n"
    "13.95 ms) by the speed and empty frames. A frame cut short by the end of the file is\n"
    "read when its chunks are whole; a file cut inside a frame gives the whole frames\n"
    "before it. IN may be - for standard input, OUT.fli - for standard output.\n"
    "\n"
    "  --speed N, --fps N, --delay MS, --clock C, --fill, --stretch, --force\n"
    "  --quiet (-q), --colors N, --palette FILE, --dither METHOD, --filter NAME\n"
    "  --background COLOR\n"
    "              as for flitool make\n";

namespace {

// The frame on the reader's picture as make takes a picture: paletted when it is the
// screen's size, so that it keeps its pixels; RGB otherwise, to be fitted.
SourcePicture picture_of(const FlcReader& reader) {
    const FlcHeader& h = reader.header();
    SourcePicture p;
    p.width = h.width;
    p.height = h.height;
    const std::vector<uint8_t>& pixels = reader.pixels();
    if (h.width == SCREEN_WIDTH && h.height == SCREEN_HEIGHT) {
        p.paletted = true;
        p.indices = pixels;
        std::copy(reader.palette().begin(), reader.palette().end(), p.palette.begin());
        p.palette_entries = 256;
        return p;
    }
    p.rgb.resize(3 * pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        std::memcpy(&p.rgb[3 * i], &reader.palette()[3 * pixels[i]], 3);
    return p;
}

}  // namespace

int command_convert(const Args& args) {
    CommandLine line = parse_command_line(args, "convert");
    if (line.operands.size() != 2)
        throw ToolError("convert takes a file and an output file (see flitool convert --help)");
    const std::string& in = line.operands[0];
    const std::string& out = line.operands[1];
    if (is_standard_stream(out))
        check_standard_output("the FLI file");
    else
        check_output(out, {in}, line.force, "convert");

    std::vector<uint8_t> bytes = read_file_bytes(in);  // names the file where it fails
    FlcReader reader = [&] {
        try {
            return FlcReader(std::move(bytes));
        } catch (const ToolError& e) {
            throw ToolError(in + ": " + e.what());
        }
    }();
    const FlcHeader& h = reader.header();
    // An FLI keeps its speed; an FLC's milliseconds, the header's or a frame's own, are kept
    // as delays, each picture within a step of its time.
    const bool fli = h.magic != FLC_MAGIC;
    if (!line.build.speed && !line.build.delay_ms && fli)
        line.build.speed = std::max<int16_t>(h.fli_speed, 0);
    AnimationBuilder builder(line.build);
    std::string lost;
    std::optional<AnimationBuilder::Frame> latest;  // the latest frame that holds its picture
    {
        Progress progress("reading frames");
        try {
            while (reader.next()) {
                progress.step(reader.frames_read(), h.frames);
                SourcePicture p = picture_of(reader);
                if (!fli) {
                    const double ms =
                        reader.frame_delay_ms() > 0 ? reader.frame_delay_ms() : h.ms_per_frame;
                    p.delay_ms = ms <= 0 ? 0 : static_cast<int>(std::lround(ms));
                }
                // A frame that looks as the one before is only its delay: an unchanging
                // file is stored as one frame.
                AnimationBuilder::Frame f =
                    builder.prepare(std::move(p), latest ? &*latest : nullptr);
                if (!f.same) latest = f;
                builder.add(std::move(f));
            }
        } catch (const ToolError& e) {
            // A file cut inside a frame gives the whole frames before it.
            if (reader.frames_read() == 0)
                throw ToolError(in + ": " + e.what() +
                                "; no frame of it is whole, so there is nothing to convert: "
                                "get the whole file again, or make it again from its pictures");
            lost = e.what();
        }
    }
    for (const std::string& w : reader.warnings())
        if (w.rfind("frame ", 0) == 0) warn(in + ": " + w);
    if (!lost.empty())
        warn(in + ": " + lost + "; " +
             (reader.frames_read() == 1 ? std::string("the 1 whole frame before it is converted")
                                        : "the " + std::to_string(reader.frames_read()) +
                                              " whole frames before it are converted"));
    const std::vector<uint8_t> file = builder.encode(line.build.speed.value_or(0));
    if (is_standard_stream(out))
        write_standard_output(file);
    else
        write_file_atomically(out, file);
    return 0;
}
