// flitool frames: every stored frame as a PNG, decoded by the player's own frame reader.
#include <cstdio>
#include <filesystem>

#include "atomic_file.h"
#include "commands.h"
#include "dos_file.h"
#include "picture.h"
#include "player.h"
#include "png_io.h"
#include "progress.h"
#include "tool_error.h"

// Opens the animation with the player's routines, decodes its frames in file order into one
// screen, and writes that screen out as a numbered PNG after each. Pixels and colours carry over
// from frame to frame, since a later frame may store only its changes, so none can be skipped. The
// error paths handled here close the file before they throw, and PNGs already written stay in the
// folder.
const char* const FRAMES_HELP =
    "usage: flitool frames FILE.fli OUTDIR\n"
    "\n"
    "Writes every stored frame, the ring frame included, as a 320x200 RGB PNG file named\n"
    "frame_0001.png onward into OUTDIR (made if missing). Frames are decoded exactly as the\n"
    "player decodes them; 6-bit colour values v are widened to (v << 2) | (v >> 4).\n";

namespace {

std::string frame_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", number);
    return name;
}

}  // namespace

int command_frames(const Args& args) {
    if (args.size() != 2)
        throw ToolError("frames takes a file and a folder (see flitool frames --help)");
    const std::string& path = args[0];
    const std::filesystem::path folder(args[1]);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw ToolError(path + ": is a directory");

    AnimHeader header;
    // One value carries two meanings: below zero it is a status code, otherwise the handle that
    // the later calls need.
    const int16_t opened = open_animation(path.c_str(), &header);
    if (opened < 0) throw ToolError(path + ": " + status_text(opened));
    const uint16_t handle = static_cast<uint16_t>(opened);

    std::error_code made;
    std::filesystem::create_directories(folder, made);
    // Catches a failed creation as well as a path that exists but is no folder.
    if (made || !std::filesystem::is_directory(folder, ignored)) {
        file_close(handle);
        throw ToolError(folder.string() + ": cannot make the folder" +
                        (made ? ": " + made.message() : ""));
    }

    std::vector<uint8_t> pixels(SCREEN_BYTES, 0);
    uint8_t colours[COLOUR_MAP_BYTES] = {};
    ScreenDesc screen{};
    screen.width = SCREEN_WIDTH;
    screen.height = SCREEN_HEIGHT;
    screen.row_pitch = SCREEN_WIDTH;
    screen.pixels = far_from_near(pixels.data());
    screen.colour_map = far_from_near(colours);

    // A header of 10 frames gives 11 files, the last being the ring frame; a count of zero or less
    // gives frame 1 alone.
    const int stored = header.frames > 0 ? header.frames + 1 : 1;
    Progress progress("frames");
    for (int number = 1; number <= stored; ++number) {
        progress.step(number, stored);
        const StatusCode status = read_frame(handle, &screen, 0);
        if (status < 0) {
            file_close(handle);
            progress.clear();
            throw ToolError(path + ": frame " + std::to_string(number) + ": " +
                            status_text(status));
        }
        try {
            write_file_atomically((folder / frame_name(number)).string(),
                                  encode_rgb_png(picture_to_rgb(pixels.data(), colours)));
        } catch (const ToolError&) {
            file_close(handle);
            throw;
        }
    }
    file_close(handle);
    return 0;
}
