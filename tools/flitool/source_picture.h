// Pictures as the files a user gives hold them (PNG, JPEG, the frames of an animated GIF),
// of any size, before they are fitted to the screen.
#ifndef KARVELO_FLITOOL_SOURCE_PICTURE_H
#define KARVELO_FLITOOL_SOURCE_PICTURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SourcePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x red, green, blue; alpha already on black
    // A paletted PNG also keeps its own indices and palette (8-bit values), so that palette
    // animation made by the user survives.
    bool paletted = false;
    std::vector<uint8_t> indices;
    std::array<uint8_t, 768> palette{};
    int palette_entries = 0;
    int delay_ms = -1;   // a GIF frame: how long it is shown; -1 where the file does not say
    int fli_speed = -1;  // a PNG from flitool frames: its animation's speed; -1 for others
};

// The largest picture read, so that a hostile header cannot ask for gigabytes.
constexpr long MAX_SOURCE_SIDE = 16384;
constexpr long MAX_SOURCE_PIXELS = 64L * 1024 * 1024;

// What the readers noticed on the way, for one warning a run instead of one a picture.
struct ReadNotes {
    bool transparency = false;  // a PNG had pixels that are not fully opaque
};

using PictureSink = std::function<void(SourcePicture&&)>;

// A whole file's bytes. Throws ToolError naming `path`.
std::vector<uint8_t> read_file_bytes(const std::string& path);

// Each picture of the file in turn (one, or every frame of an animated GIF), told by its
// first bytes. Throws ToolError naming `path`.
void read_pictures(const std::string& path, const PictureSink& sink, ReadNotes* notes);

// The decoders on bytes in memory; they throw ToolError without a name.
void decode_png(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes);
void decode_jpeg(const uint8_t* data, size_t size, const PictureSink& sink);
void decode_gif(const uint8_t* data, size_t size, const PictureSink& sink);

// Throws ToolError when a picture of this size is beyond what flitool reads.
void check_source_size(long width, long height);

// Called by each decoder once it knows its picture's size, before it makes room for the
// pixels. While read_pictures runs on several threads at once, it waits until the pictures
// being read on the others leave room for this one, so that many large photos read side by
// side cannot take all the memory there is; one picture alone is never kept waiting. Does
// nothing outside read_pictures.
void reserve_decoding(long width, long height);

#endif
