// flitool frames: the frames of a pass as PNG files, decoded by the player's own frame reader.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "commands/commands.h"
#include "platform.h"
#include "inspect/offscreen_screen.h"
#include "parallel.h"
#include "picture.h"
#include "player.h"
#include "progress.h"
#include "read/source_picture.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/png_writer.h"
#include "write/standard_stream.h"

// Decodes an FLI file frame by frame and writes each picture as a numbered PNG. The arguments and
// the animation are checked before the folder is changed. Decoding runs on one thread in file
// order, because each frame is drawn over the one before it in a shared pixel buffer and colour
// map. Copies of these are gathered in batches, which worker threads then compress and write.
const char* const FRAMES_HELP =
    "usage: flitool frames [--ring] [--force] FILE DIR\n"
    "\n"
    "Writes the frames of one pass (frames 1 to N) of the FLI file FILE as 320x200 paletted\n"
    "PNG files named frame_0001.png onward into DIR (made if missing), so that, without\n"
    "--ring, flitool make OUT.fli DIR/*.png makes the same animation again, at the same\n"
    "speed (each file keeps it in a text chunk, \"FLI speed\"). Frames are decoded exactly\n"
    "as the player decodes them, from the VGA BIOS's mode 13h palette as karvelo starts\n"
    "from it; 6-bit colour values v are widened to (v << 2) | (v >> 4).\n"
    "\n"
    "  --ring    also write the ring frame, which leads back to frame 1, as frame N+1\n"
    "            (flitool make would take it as one more picture)\n"
    "  --force   first remove the frame_*.png files DIR already holds (otherwise such a\n"
    "            folder is refused, so that two animations never mix)\n";

namespace {

// Zero padding makes the order of names the order of frames: number 7 with 4 digits gives
// frame_0007.png, so a shell's *.png lists it before frame_0010.png.
std::string frame_name(int number, int digits) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%0*d.png", digits, number);
    return name;
}

bool is_frame_file(const std::filesystem::directory_entry& e) {
    const std::string name = e.path().filename().string();
    // "frame_" and ".png" take 10 characters, so at least one must stand between them. It need not
    // be a digit: frame_x.png counts too, and --force removes it.
    return name.size() > 10 && name.rfind("frame_", 0) == 0 &&
           name.compare(name.size() - 4, 4, ".png") == 0;
}

// The frame_*.png files already in `folder` (none when it does not exist).
std::vector<std::filesystem::path> old_frames(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return found;
    // The error_code forms don't throw; a failure ends the loop instead. The test after the loop
    // tells a folder that could not be listed from one listed to its end.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (is_frame_file(*it)) found.push_back(it->path());
    if (error) throw ToolError(folder.string() + ": cannot list it: " + error.message());
    return found;
}

// Makes `folder` where it is missing and removes the `old` frames it holds.
void make_frame_folder(const std::filesystem::path& folder,
                       const std::vector<std::filesystem::path>& old) {
    std::error_code made, ignored;
    std::filesystem::create_directories(folder, made);
    // create_directories reports no error for a folder that already exists, so only a real failure
    // or a path that is still no folder ends here.
    if (made || !std::filesystem::is_directory(folder, ignored))
        throw ToolError(folder.string() + ": cannot make the folder" +
                        (made ? ": " + made.message() : "") +
                        "; name a folder that can be made, or one that is there");
    for (const std::filesystem::path& p : old) {
        std::error_code removed;
        // remove() returns false without an error when the file is already gone, which is as good
        // as removed.
        if (!std::filesystem::remove(p, removed) && removed)
            throw ToolError(p.string() + ": cannot remove it: " + removed.message());
    }
}

// Owns the player's file handle for as long as the object lives. Copying is deleted because two
// owners would close the same handle. When the constructor throws, the destructor does not run, so
// file_close never sees a handle that was not opened.
class OpenAnimation {
  public:
    explicit OpenAnimation(const std::string& path) {
        // One signed value carries both results: below zero it is a status code, otherwise the
        // handle.
        const int16_t opened = open_animation(path.c_str(), &header);
        if (opened == ST_BAD_TYPE) {
            const std::string instead = what_it_is_instead(path);
            throw ToolError(path + ": " + status_text(opened) +
                            (instead.empty() ? " (an FLI file is wanted)" : ": " + instead));
        }
        if (opened < 0)
            throw ToolError(
                path + ": " + status_text(opened) +
                (opened == ST_NOT_FOUND ? "; check the name and the folder" : remake_way(path)));
        handle = static_cast<uint16_t>(opened);
    }
    ~OpenAnimation() { file_close(handle); }
    OpenAnimation(const OpenAnimation&) = delete;
    OpenAnimation& operator=(const OpenAnimation&) = delete;

    AnimHeader header{};
    uint16_t handle = 0;
};

}  // namespace

int command_frames(const Args& args) {
    bool ring = false;
    bool force = false;
    std::vector<std::string> operands;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--ring") {
            ring = true;
        } else if (options && a == "--force") {
            force = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            throw ToolError("unknown option '" + a + "' (see flitool frames --help)");
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 2)
        throw ToolError("frames takes a file and a folder (see flitool frames --help)");
    const std::string& path = operands[0];
    const std::filesystem::path folder(operands[1]);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw ToolError(path + ": is a folder, not an FLI file");
    refuse_standard_input(path, "frames");
    check_readable(path);

    // Opened before the folder is touched, so a file refused here costs no old frames, even with
    // --force.
    OpenAnimation animation(path);
    const std::vector<std::filesystem::path> old = old_frames(folder);
    if (!old.empty() && !force)
        throw ToolError(folder.string() + ": already holds frame_*.png files; name an empty " +
                        "folder (or add --force to remove them first)");
    make_frame_folder(folder, old);

    std::vector<uint8_t> pixels(SCREEN_BYTES, 0);
    uint8_t colours[COLOUR_MAP_BYTES] = {};
    // The screen draws into pixels and colours, which must outlive it and are not reset between
    // frames: a later frame holds only changes to what is already there.
    ScreenDesc screen = offscreen_screen(pixels.data(), colours);
    load_mode_13h_palette(colours);

    // A header with no frames still yields frame 1, and then --ring adds nothing. With 20 frames,
    // 20 files are written, or 21 with --ring.
    const int pass = animation.header.frames > 0 ? animation.header.frames : 1;
    const int written = pass + (ring && animation.header.frames > 0 ? 1 : 0);
    // One width for the whole run keeps the names in order; the count is at most 32768, so five
    // digits are enough.
    const int digits = written > 9999 ? 5 : 4;
    Progress progress("frames");
    // Frames are decoded in order, a batch at a time, and each batch is compressed and
    // written on all cores: the compression is most of the work.
    const int workers = std::min(worker_count(), 8);
    // Bounds the memory: with 8 workers a batch is 64 frames, about 4 MB of pixels and palettes.
    // For 100 frames the batches hold 64 and 36.
    const int batch_size = 8 * workers;
    struct Decoded {
        std::vector<uint8_t> pixels;
        uint8_t palette[768];
    };
    std::vector<Decoded> batch(static_cast<size_t>(batch_size));
    for (int first = 1; first <= written; first += batch_size) {
        const int count = std::min(batch_size, written - first + 1);
        for (int k = 0; k < count; ++k) {
            const int number = first + k;
            progress.step(number, written);
            const StatusCode status = read_frame(animation.handle, &screen, 0);
            if (status < 0)
                throw ToolError(path + ": frame " + std::to_string(number) + ": " +
                                status_text(status) + remake_way(path));
            // A copy is needed, as the next read_frame draws over the same buffer.
            batch[k].pixels = pixels;
            // The mask keeps the six bits of a VGA value; 63 widens to 255, 32 to 130.
            for (int i = 0; i < 768; ++i) batch[k].palette[i] = from_vga(colours[i] & 63);
        }
        parallel_for(
            static_cast<size_t>(count),
            [&](size_t k) {
                const int number = first + static_cast<int>(k);
                write_file_atomically((folder / frame_name(number, digits)).string(),
                                      encode_paletted_png(batch[k].pixels.data(), batch[k].palette,
                                                          animation.header.speed),
                                      false);
            },
            workers);
    }
    sync_folder(folder.string());
    return 0;
}
