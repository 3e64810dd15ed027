// flitool make: pictures (PNG, JPEG, animated GIF) to an FLI file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <mutex>

#include "commands/commands.h"
#include "commands/options.h"
#include "commands/picture_order.h"
#include "encode/animation_builder.h"
#include "parallel.h"
#include "progress.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/output_guard.h"
#include "write/standard_stream.h"

// The speed 5 named under --delay repeats DEFAULT_SPEED below, so a change to one has to be made
// in both.
const char* const MAKE_HELP =
    "usage: flitool make OUT.fli [OPTIONS] PICTURE...\n"
    "\n"
    "Makes an FLI animation of the pictures in the order given: PNG (any kind and size;\n"
    "transparent pixels are shown over black), animated PNG and GIF (every frame, each\n"
    "shown for its own delay), and JPEG (turned as its Exif orientation says; CMYK too).\n"
    "A picture of any other size than 320x200 is fitted to the screen as it will be seen,\n"
    "a 4:3 display: a 4:3 picture fills it, other shapes get black bars. Colours are\n"
    "reduced to 256 of the VGA's 6-bit colours where a picture has more, with one palette\n"
    "shared by as many frames as it serves well. A 320x200 paletted PNG keeps its pixels\n"
    "and palette as they are (values v become v >> 2). Frame 1 is stored whole, each later\n"
    "frame as its changes; the ring frame leads from the last frame back to frame 1.\n"
    "Delays are kept by the speed and by empty frames after a picture shown for longer,\n"
    "in karvelo's step of 13.95 ms (71.7 a second): each picture within a step of its\n"
    "delay, the whole loop within 1%. Pictures shorter than a step are merged into the\n"
    "step they fall in, with a warning. As browsers do, a GIF's 0 or 1 hundredths and an\n"
    "APNG's 10 ms or less are 100 ms. A still or unchanging source is one frame. PICTURE\n"
    "may be - for standard input, OUT.fli - for standard output.\n"
    "\n"
    "  --speed N   every frame held N steps (karvelo: N x 13.95 ms; other players: N/70 s),\n"
    "              0 to 32767, in place of the pictures' own delays\n"
    "  --fps N     N pictures a second, each within a step and the loop within 1%\n"
    "  --delay MS  every picture MS milliseconds, kept as --fps keeps them (default: the\n"
    "              pictures' own delays, else the speed kept in frames that flitool frames\n"
    "              wrote, else speed 5, 69.7 ms); --speed with either is refused\n"
    "  --clock C   karvelo (its step of 13.95 ms, the default) or nominal (1/70 s, the\n"
    "              format's own, for other FLI players)\n"
    "  --sort S    numbers (frame2 before frame10) or given (the default: as given)\n"
    "  --quiet, -q no warnings and no progress\n"
    "  --fill      fill the screen and crop what overhangs, instead of black bars\n"
    "  --stretch   fill the screen with the whole picture, whatever its shape\n"
    "  --colors N  at most N colours in the whole file (2 to 256), one palette for all\n"
    "  --palette PICTURE  show every frame in the colours of PICTURE (at most 256) or of\n"
    "              an FLI file's first frame, kept exactly\n"
    "  --dither [none|floyd-steinberg|ordered]  how reduced colours are shown: nearest\n"
    "              colour (default), the error diffused (--dither alone; smoother, a larger\n"
    "              file), or an 8x8 pattern that stays still as the picture moves\n"
    "  --filter area|cubic|nearest  how pictures are scaled (default: area where they\n"
    "              shrink, cubic where they grow; nearest for pixel art)\n"
    "  --background COLOR  the bars and what transparency shows, #rrggbb or a name such\n"
    "              as white (default black)\n"
    "  --force     write OUT even if its name does not end in .fli or it is not an FLI\n"
    "              file already\n";

namespace {

// Counted in steps, 5 x 13.95 ms being the 69.7 ms of the help text. It goes to builder.encode as
// the fallback speed.
constexpr int16_t DEFAULT_SPEED = 5;

// The first few names, then how many more.
std::string some_of(const std::vector<std::string>& names) {
    // Five names a to e give "a, b, c and 2 more"; exactly three give "a, b, c" with no tail, and
    // an empty list gives an empty string.
    constexpr size_t SHOWN = 3;
    std::string text;
    for (size_t i = 0; i < names.size() && i < SHOWN; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > SHOWN) text += " and " + std::to_string(names.size() - SHOWN) + " more";
    return text;
}

// The readers' warnings, each with its file, and one line for all the transparent pictures.
void tell_notes(const std::vector<std::string>& inputs, const std::vector<ReadNotes>& notes,
                bool over_black) {
    // The two vectors run in parallel: notes[i] belongs to inputs[i], so notes must be at least as
    // long as inputs. Printing from here, after the reading, keeps the warnings in input order,
    // whichever file was finished first.
    for (size_t i = 0; i < inputs.size(); ++i)
        for (const std::string& w : notes[i].warnings) warn(inputs[i] + ": " + w);
    // Counted by input, not by frame: an animation with many transparent frames adds its name
    // once.
    std::vector<std::string> transparent;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (notes[i].transparency) transparent.push_back(inputs[i]);
    if (!transparent.empty())
        warn((transparent.size() == 1 ? std::string("1 picture has")
                                      : std::to_string(transparent.size()) + " pictures have") +
             " transparent pixels, shown over " + (over_black ? "black" : "the background") + ": " +
             some_of(transparent));
}

// By their numbers when asked; otherwise as given, with a word where a shell's glob seems to
// have put frame10 before frame2. Standard input can be read only once.
void order_pictures(std::vector<std::string>* inputs, bool by_numbers) {
    // The output is not in this list, so one - here and another as OUT pass together: standard
    // input to standard output.
    if (std::count_if(inputs->begin(), inputs->end(), is_standard_stream) > 1)
        throw ToolError(
            "- (standard input) is given more than once; it holds one picture or "
            "animation, so name the others as files");
    if (by_numbers) {
        sort_by_numbers(inputs);
    } else if (const auto pair = numbers_out_of_order(*inputs)) {
        // The order stays as it was given; the two names show the user where the numbers run
        // backwards.
        warn("the pictures are taken in the order given, " + pair->first + " before " +
             pair->second + "; add --sort numbers to take them by the numbers in their names");
    }
}

}  // namespace

// Refuses a bad command line or output before the slow work starts, then prepares the frames of
// each input in parallel and gathers them on this thread. The output is written only once encode
// has returned the whole file, so an error in reading or encoding comes before that write. Errors
// leave as exceptions; the return value is 0 on success.
int command_make(const Args& args) {
    const CommandLine line = parse_command_line(args, "make");
    if (line.operands.empty())
        throw ToolError("make wants an output file and pictures (see flitool make --help)");
    const std::string& out = line.operands[0];
    // The + 1 skips the output name and is valid because an empty operand list has thrown above.
    // With OUT alone this list is empty, and check_output sees it so before the missing pictures
    // are reported.
    std::vector<std::string> inputs(line.operands.begin() + 1, line.operands.end());
    if (is_standard_stream(out))
        check_standard_output("the FLI file");
    else
        check_output(out, inputs, line.force, "make");
    if (inputs.empty())
        throw ToolError("make wants at least one picture after " + out +
                        " (see flitool make --help)");
    // Must come before the reading: read[i] and notes[i] are tied to inputs[i] by position, and
    // sorting afterwards would pair them with the wrong names.
    order_pictures(&inputs, line.sort_numbers);

    // The workers share this builder and call prepare at the same time, so prepare has to allow
    // that; add and encode run on this thread alone.
    AnimationBuilder builder(line.build);
    // Pictures are read and fitted on all cores, and handed on in the order given. One file
    // alone shows its own frames as it is read (a long GIF), or the time spent on it until then
    // (one large picture).
    std::vector<std::vector<AnimationBuilder::Frame>> read(inputs.size());
    // Like read, sized in advance with one slot for each input. A worker touches only its own
    // slots, which is why neither vector needs the lock.
    std::vector<ReadNotes> notes(inputs.size());
    {
        // The enclosing block ends the progress display before any warning is printed.
        Progress reading(inputs.size() == 1 ? "reading " + inputs[0] + ", frame"
                                            : std::string("reading pictures"));
        // Guards done and the calls to reading.step when there are several inputs.
        std::mutex progress_lock;
        long done = 0;
        ReadOptions options;
        options.fit = line.build.fit;
        options.style = line.build.style;
        // The options are shared by all workers, and this callback takes no lock, so it is set
        // only when a single worker can call it.
        if (inputs.size() == 1) {
            options.progress = [&](long frames, long total) { reading.step(frames, total); };
            reading.show_time_until_step("reading " + inputs[0]);
        }
        // The lambda refers to local variables, and the loops below need every slot filled, so
        // parallel_for must not return before its last call has ended.
        parallel_for(inputs.size(), [&](size_t i) {
            size_t latest = 0;  // the latest frame of this file that holds its picture
            read_pictures(
                inputs[i],
                [&](SourcePicture&& p) {
                    // The pointer into read[i] is good only during prepare: push_back may then
                    // move the elements, so a Frame must not keep it.
                    read[i].push_back(builder.prepare(
                        std::move(p), read[i].empty() ? nullptr : &read[i][latest]));
                    // If frames 1 and 2 repeat frame 0, latest stays 0 and frame 3 is still
                    // prepared against frame 0, not against a repeat; if frame 3 differs, latest
                    // becomes 3.
                    if (!read[i].back().same) latest = read[i].size() - 1;
                },
                &notes[i], options);
            // Taken after the file is read, so the reading itself stays parallel. The count is of
            // finished files, in whatever order they finish.
            const std::lock_guard<std::mutex> hold(progress_lock);
            if (inputs.size() > 1) reading.step(++done, static_cast<long>(inputs.size()));
        });
    }
    // The order of frames in the animation is settled here, by input and then by frame. The frames
    // are moved out, so read must not be used for their contents afterwards.
    for (std::vector<AnimationBuilder::Frame>& frames : read)
        for (AnimationBuilder::Frame& f : frames) builder.add(std::move(f));
    // The empty braces make three zeros, which is black, so a black background asked for by option
    // is also called "black".
    tell_notes(inputs, notes, line.build.style.background == std::array<uint8_t, 3>{});
    const std::vector<uint8_t> file = builder.encode(DEFAULT_SPEED);
    if (is_standard_stream(out))
        write_standard_output(file);
    else
        write_file_atomically(out, file);
    return 0;
}
