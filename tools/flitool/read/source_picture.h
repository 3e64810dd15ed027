// Pictures as the files a user gives hold them (PNG, JPEG, the frames of an animated GIF),
// of any size, before they are fitted to the screen.
#ifndef KARVELO_FLITOOL_SOURCE_PICTURE_H
#define KARVELO_FLITOOL_SOURCE_PICTURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "progress.h"

enum class FitMode {
    bars,     // the whole picture, black bars where its shape is not 4:3
    fill,     // the screen filled, the picture's overhang cropped evenly on both sides
    stretch,  // the whole picture over the whole screen, whatever its shape
};

// How a picture is scaled to the screen: by default an exact area average where it shrinks and
// a Catmull-Rom cubic where it grows; or the one given for both; or the nearest source pixel.
enum class FitFilter { automatic, area, cubic, nearest };

// The look of a fitted picture beyond its pixels: the filter, and the colour of the bars and of
// what transparency shows (8-bit red, green, blue; black unless given).
struct FitStyle {
    FitFilter filter = FitFilter::automatic;
    std::array<uint8_t, 3> background{};
};

struct SourcePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x red, green, blue; alpha already on the background
    // A paletted PNG also keeps its own indices and palette (8-bit values), so that palette
    // animation made by the user survives.
    bool paletted = false;
    std::vector<uint8_t> indices;
    std::array<uint8_t, 768> palette{};
    int palette_entries = 0;
    int delay_ms = -1;  // a GIF or APNG frame: how long it is shown; -1 where the file does not say
    int fli_speed = -1;  // a PNG from flitool frames: its animation's speed; -1 for others
};

// The most pixels a reader holds at once where it cannot stream them: an interlaced PNG, a GIF
// or APNG canvas, a JPEG once scaled down while it is decoded (every JPEG fits at 1/8).
constexpr long long MAX_SOURCE_PIXELS = 64LL * 1024 * 1024;
// The most pixels the frames of one GIF or APNG may hold in all: each is decoded whole.
constexpr long long MAX_ANIMATION_PIXELS = 2000LL * 1000 * 1000;

// What the readers noticed on the way, to be told once the pictures are read.
struct ReadNotes {
    bool transparency = false;          // a PNG had pixels that are not fully opaque
    std::vector<std::string> warnings;  // about this file: what was lost or guessed
};

// How the pictures are wanted. With `fit`, a reader may hand on pictures already fitted to
// the screen (320x200) or scaled down part of the way, so that memory follows the screen, not
// the source; without it, every picture comes at its own size.
struct ReadOptions {
    std::optional<FitMode> fit;
    FitStyle style;  // the filter of `fit`, and the colour transparency shows, fitted or not
    // Frames of an animation read so far, and their number in all; called on the reading thread.
    ProgressCallback progress;
};

using PictureSink = std::function<void(SourcePicture&&)>;

// "a PNG picture", "a JPEG picture" or "a GIF picture" for a file that starts with these
// bytes, or null: for telling a user who gave a picture where an animation is wanted.
const char* picture_kind(const uint8_t* head, size_t size);

// The ways on for a file that is not an FLI file: an FLC file's (flitool convert) and a
// picture's (flitool make), each naming `path` as a shell reads it.
std::string flc_way(const std::string& path);
std::string pictures_way(const std::string& path);

// What a file that is not an FLI file is, with its way on ("it is a picture; ..."), read
// from its first bytes; empty when it is neither a picture nor an FLC file.
std::string what_it_is_instead(const std::string& path);

// Throws ToolError naming `path`, with the system's reason and a way on, when it cannot be
// opened for reading.
void check_readable(const std::string& path);

// A whole file's bytes; "-" is standard input. Throws ToolError naming `path`.
std::vector<uint8_t> read_file_bytes(const std::string& path);

// Each picture of the file in turn (one, or every frame of an animated GIF or PNG), told by
// its first bytes and handed to the reader of its format (png_reader.h, jpeg_reader.h,
// gif_reader.h). Throws ToolError naming `path`.
void read_pictures(const std::string& path, const PictureSink& sink, ReadNotes* notes,
                   const ReadOptions& options = {});

// Throws ToolError when a picture of this size cannot be held whole (`what` names its kind).
void check_source_size(long long width, long long height, const char* what);

// Called by each decoder once it knows how many bytes its picture takes, before it makes room
// for them (read_pictures reserves the file's own bytes). While read_pictures runs on several
// threads at once, it waits until the pictures being read on the others leave room for this one, so
// that many large photos read side by side cannot take all the memory there is; one picture alone
// is never kept waiting. Does nothing outside read_pictures.
void reserve_decoding(long long bytes);

#endif
