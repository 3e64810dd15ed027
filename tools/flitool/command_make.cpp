// flitool make: pictures (PNG, JPEG, animated GIF) to an FLI file.
#include <algorithm>
#include <mutex>

#include "animation_builder.h"
#include "atomic_file.h"
#include "commands.h"
#include "options.h"
#include "output_guard.h"
#include "parallel.h"
#include "progress.h"
#include "tool_error.h"

// Turns the named pictures into one FLI file. The arguments and the output name are checked before
// any picture is read; then workers read and fit the pictures in parallel, one builder serving
// them all. The prepared frames wait in a slot for each input, and a single thread adds them to
// the builder in argument order, since finishing order varies. The encoded file is written last,
// so an earlier error leaves the output as it was.
const char* const MAKE_HELP =
    "usage: flitool make OUT.fli [OPTIONS] PICTURE...\n"
    "\n"
    "Makes an FLI animation of the pictures in the order given: PNG (any kind; transparent\n"
    "pixels are shown over black), JPEG (turned as its Exif orientation says), and animated\n"
    "GIF (every frame). A picture of any other size than 320x200 is fitted to the screen as\n"
    "it will be seen, a 4:3 display: a 4:3 picture fills it, other shapes get black bars.\n"
    "Colours are reduced to 256 of the VGA's 6-bit colours where a picture has more, with\n"
    "one palette shared by as many frames as it serves well. A 320x200 paletted PNG keeps\n"
    "its pixels and palette as they are (values v become v >> 2). Frame 1 is stored whole,\n"
    "each later frame as its changes; the ring frame leads from the last frame back to\n"
    "frame 1.\n"
    "\n"
    "  --speed N   delay between frames in steps of 1/70 s (karvelo: 13.95 ms), 0 to 32767\n"
    "  --fps N     frames a second, to the nearest step (default: the GIF's own delays,\n"
    "              else the speed kept in frames that flitool frames wrote, else speed 5,\n"
    "              14.3 frames a second)\n"
    "  --fill      fill the screen and crop what overhangs, instead of black bars\n"
    "  --stretch   fill the screen with the whole picture, whatever its shape\n"
    "  --dither    diffuse the error of reduced colours (smoother, but a larger file)\n"
    "  --force     write OUT even if its name does not end in .fli or it is not an FLI\n"
    "              file already\n";

namespace {

// Counted in player steps: 5 x 13.95 ms = 69.75 ms a frame, about 14.3 frames a second.
constexpr int16_t DEFAULT_SPEED = 5;

}  // namespace

int command_make(const Args& args) {
    const CommandLine line = parse_command_line(args, "make");
    if (line.operands.empty())
        throw ToolError("make wants an output file and pictures (see flitool make --help)");
    const std::string& out = line.operands[0];
    const std::vector<std::string> inputs(line.operands.begin() + 1, line.operands.end());
    // Runs before the test for missing pictures, so an unfit output name is the first thing
    // reported when it is the sole operand.
    check_output(out, inputs, line.force, "make");
    if (inputs.empty()) throw ToolError("make wants at least one picture after " + out);

    AnimationBuilder builder(line.build);
    // Pictures are read and fitted on all cores, and handed on in the order given.
    std::vector<std::vector<AnimationBuilder::Frame>> read(inputs.size());
    // Sized before the workers start: each one touches just the elements of its own index, so
    // these vectors need no lock and must not grow meanwhile.
    std::vector<ReadNotes> notes(inputs.size());
    {
        Progress reading("reading pictures");
        std::mutex progress_lock;
        long done = 0;
        // prepare() runs on several threads at once on the same builder, so it must not change
        // shared state without a guard.
        parallel_for(inputs.size(), [&](size_t i) {
            read_pictures(
                inputs[i],
                [&](SourcePicture&& p) { read[i].push_back(builder.prepare(std::move(p))); },
                &notes[i]);
            // Guards both the counter and the progress display. The count is of finished pictures,
            // whatever their index.
            const std::lock_guard<std::mutex> hold(progress_lock);
            reading.step(++done, static_cast<long>(inputs.size()));
        });
    }
    // A GIF of three frames given as the second picture becomes frames 2 to 4, after a
    // single-frame first picture.
    for (std::vector<AnimationBuilder::Frame>& frames : read)
        for (AnimationBuilder::Frame& f : frames) builder.add(std::move(f));
    // One warning covers the whole run, however many pictures have transparent pixels.
    if (std::any_of(notes.begin(), notes.end(), [](const ReadNotes& n) { return n.transparency; }))
        std::fputs(
            "flitool: warning: some pictures have transparent pixels; they are shown "
            "over black\n",
            stderr);
    write_file_atomically(out, builder.encode(DEFAULT_SPEED));
    return 0;
}
