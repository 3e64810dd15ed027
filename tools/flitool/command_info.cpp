// flitool info: the header, every frame the player reads with its chunks, and a warning for
// each thing the player would refuse or clip.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "chunk_check.h"
#include "commands.h"
#include "fli.h"
#include "little_endian.h"
#include "picture.h"
#include "player.h"
#include "tool_error.h"

// Walks an FLI file from header to last frame, printing what is stored and decoding each frame
// into one screen kept across the loop. show_frame reads at the stream's current position and
// leaves it at the next frame, so frames must be taken in order. A problem the player tolerates
// goes through warn and is counted; one it stops at comes back as a Refusal, which ends the walk
// and is thrown as a ToolError. The screen after frame 1 is kept to judge whether the ring frame
// restores it.
const char* const INFO_HELP =
    "usage: flitool info FILE.fli\n"
    "\n"
    "Prints the header's fields, then each frame the player reads (frame 1, the frames of a\n"
    "pass and the ring frame) with its size and its chunks, and a warning for each thing the\n"
    "player would refuse or clip. Exits with status 1 when the player would refuse the file.\n";

namespace {

// The status selects the player's own message, while the text says which frame failed and with
// what numbers.
struct Refusal {
    StatusCode status;
    std::string why;
};

// The picture the player would show, decoded with its own chunk dispatch.
struct Screen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_BYTES, 0);
    std::array<uint8_t, COLOUR_MAP_BYTES> colours{};
    ScreenDesc desc{};

    Screen() {
        desc.width = SCREEN_WIDTH;
        desc.height = SCREEN_HEIGHT;
        desc.row_pitch = SCREEN_WIDTH;
        desc.pixels = far_from_near(pixels.data());
        desc.colour_map = far_from_near(colours.data());
    }
    // The descriptor points into this object's own buffers, so a copied one would still draw into
    // the original. For the same reason the pixel vector must not be resized.
    Screen(const Screen&) = delete;
};

// Same picture on screen: same pixels, and the same colours wherever a pixel uses them.
bool looks_the_same(const Screen& a, const std::vector<uint8_t>& pixels,
                    const std::array<uint8_t, COLOUR_MAP_BYTES>& colours) {
    if (a.pixels != pixels) return false;
    // Two palettes that differ only at index 200 still look the same when no pixel holds 200.
    bool used[256] = {};
    for (uint8_t p : pixels) used[p] = true;
    for (int i = 0; i < 256; ++i)
        if (used[i] && std::memcmp(&a.colours[3 * i], &colours[3 * i], 3) != 0) return false;
    return true;
}

std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", v);
    return text;
}

void warn(const std::string& text, int* warnings) {
    std::printf("  warning: %s\n", text.c_str());
    ++*warnings;
}

// One frame as the player reads it: prints it and decodes it into `screen`.
std::optional<Refusal> show_frame(std::ifstream& in, long long file_size, int number,
                                  const char* label, Screen& screen, int* warnings) {
    // The frame's start is kept for the printed offset and for working out below how much of its
    // data the file holds.
    const long long at = in.tellg();
    uint8_t head[FRAME_HEADER_SIZE];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = in.gcount();
    // No bytes at all means the file stops between frames; 1 to 15 bytes mean it stops inside a
    // header.
    if (got == 0)
        return Refusal{ST_TOO_SHORT,
                       "the file ends before " + std::string(label) + " " + std::to_string(number)};
    if (got < FRAME_HEADER_SIZE)
        return Refusal{ST_TOO_SHORT, std::string(label) + " " + std::to_string(number) +
                                         ": its header is cut short"};
    FrameHeader frame;
    frame.size = le32(head);
    frame.magic = le16(head + 4);
    frame.chunks = static_cast<int16_t>(le16(head + 6));
    std::memcpy(frame.reserved, head + 8, 8);
    const std::string name = std::string(label) + " " + std::to_string(number);
    std::printf("%s at %lld: %lu bytes, %d chunk%s\n", name.c_str(), at,
                static_cast<unsigned long>(frame.size), frame.chunks, frame.chunks == 1 ? "" : "s");
    if (frame.magic != FRAME_MAGIC)
        return Refusal{ST_DAMAGED, name + ": magic " + hex(frame.magic) + ", not F1FAh"};
    // Signed 64-bit arithmetic keeps a size below 16 negative: a size of 10 gives -6 instead of
    // wrapping to a huge length.
    const int64_t data_size = static_cast<int64_t>(frame.size) - FRAME_HEADER_SIZE;
    if (data_size < 0)
        return Refusal{ST_TOO_SHORT, name + ": its size is below its own 16-byte header"};
    // A size of exactly 16 leaves the screen as the frame before left it, whatever the chunk count
    // says.
    if (data_size == 0) {
        if (frame.chunks > 0) warn("the frame is empty, its chunk count is not used", warnings);
        return std::nullopt;
    }
    if (data_size > 0xFFFF)
        return Refusal{ST_DAMAGED, name + ": " + std::to_string(data_size) +
                                       " bytes of data, more than the player's 65535"};
    // With a file of 1000 bytes and a frame at 900 whose size is 200, the data would end at 900 +
    // 16 + 184 = 1100, so 84 of its 184 bytes are there.
    if (at + FRAME_HEADER_SIZE + data_size > file_size)
        return Refusal{ST_TOO_SHORT, name + ": cut short, " +
                                         std::to_string(file_size - at - FRAME_HEADER_SIZE) +
                                         " of its " + std::to_string(data_size) +
                                         " bytes of data are in the file"};
    std::vector<uint8_t> data(static_cast<size_t>(data_size));
    in.read(reinterpret_cast<char*>(data.data()), data_size);
    if (in.gcount() != data_size) return Refusal{ST_TOO_SHORT, name + ": cannot read its data"};

    size_t offset = 0;
    // This loop only reports; the screen does not change until decode_chunks below. A negative
    // count prints no chunks.
    for (int c = 0; c < frame.chunks; ++c) {
        // A chunk header needs 6 bytes, so fewer left over cannot be read as one.
        if (offset + CHUNK_HEADER_SIZE > data.size()) {
            warn("chunks " + std::to_string(c + 1) + "-" + std::to_string(frame.chunks) +
                     " lie past the frame's data and are not decoded",
                 warnings);
            break;
        }
        const uint32_t size = le32(&data[offset]);
        const uint16_t type = le16(&data[offset + 4]);
        // A stated size of 65546 steps on by only 10 bytes.
        const uint16_t step = static_cast<uint16_t>(size);
        const char* type_name = chunk_type_name(type);
        const size_t room = data.size() - offset;
        // Keeps the payload inside the frame's data: a step of 20 gives 14 bytes, a step of 100
        // with 50 left gives 44, and a step below 6 gives 0.
        const size_t payload =
            (step < CHUNK_HEADER_SIZE ? CHUNK_HEADER_SIZE : std::min<size_t>(step, room)) -
            CHUNK_HEADER_SIZE;
        const ChunkReport report = check_chunk(type, &data[offset + CHUNK_HEADER_SIZE], payload);
        // The temporary string with an unnamed type's number lives until printf returns, so its
        // c_str() is still valid there.
        std::printf("  %s %lu bytes: %s\n",
                    type_name ? type_name : ("type " + std::to_string(type)).c_str(),
                    static_cast<unsigned long>(size), report.summary.c_str());
        if (size > 0xFFFF) warn("only the low 16 bits of the chunk's size are used", warnings);
        if (step < CHUNK_HEADER_SIZE)
            warn("its size is below its own 6-byte header", warnings);
        else if (step > room)
            warn("it runs " + std::to_string(step - room) + " bytes past the frame's data",
                 warnings);
        for (const std::string& w : report.warnings) warn(w, warnings);
        // A step below 6 would land inside the same header, or on it again for 0, and one past the
        // room leaves the data, so neither gives a next chunk.
        if (step < CHUNK_HEADER_SIZE || step > room) {
            if (c + 1 < frame.chunks)
                warn("the frame's chunks cannot be followed past this one", warnings);
            break;
        }
        offset += step;
    }
    // Decodes the frame in one go, also after a chunk that ended the loop early, because the next
    // frame and the ring comparison build on this screen.
    decode_chunks(&screen.desc, &frame, far_from_near(data.data()), 0);
    return std::nullopt;
}

}  // namespace

int command_info(const Args& args) {
    if (args.size() != 1) throw ToolError("info takes one file (see flitool info --help)");
    const std::string& path = args[0];
    std::ifstream in(path, std::ios::binary);
    std::error_code ignored;
    // Opening a directory for reading can succeed on Linux, so the stream's state alone would not
    // tell.
    if (std::filesystem::is_directory(path, ignored)) throw ToolError(path + ": is a directory");
    if (!in) throw ToolError(path + ": " + std::strerror(errno));
    // The measured length, not the header's field, decides later whether a frame is cut short or
    // bytes are left over.
    in.seekg(0, std::ios::end);
    const long long file_size = in.tellg();
    in.seekg(0);

    uint8_t raw[ANIM_HEADER_SIZE];
    in.read(reinterpret_cast<char*>(raw), sizeof raw);
    if (in.gcount() < ANIM_HEADER_SIZE)
        throw ToolError(path +
                        ": not an FLI file, shorter than its 128-byte header (the player "
                        "says \"" +
                        std::string(status_text(ST_BAD_TYPE)) + "\")");
    if (le16(raw + 4) != FLI_MAGIC)
        throw ToolError(path + ": not an FLI file, magic " + hex(le16(raw + 4)) +
                        " instead of AF11h (the player says \"" + status_text(ST_BAD_TYPE) + "\")");
    const uint32_t stated_size = le32(raw);
    const int16_t frames = static_cast<int16_t>(le16(raw + 6));
    const uint16_t width = le16(raw + 8);
    const uint16_t height = le16(raw + 10);
    const uint16_t depth = le16(raw + 12);
    const uint16_t flags = le16(raw + 14);
    const int16_t speed = static_cast<int16_t>(le16(raw + 16));

    int warnings = 0;
    std::printf("%s: FLI animation\n", path.c_str());
    std::printf("  file size  %lu bytes in the header, %lld in the file\n",
                static_cast<unsigned long>(stated_size), file_size);
    std::printf("  magic      AF11h\n");
    std::printf("  frames     %d a pass, %d stored with the ring frame\n", frames,
                frames > 0 ? frames + 1 : 1);
    std::printf("  picture    %ux%u, %u bits a pixel\n", width, height, depth);
    std::printf("  flags      %s\n", hex(flags).c_str());
    // Speed 5 prints as 69.7 ms: 5 * 65 * 256 = 83200, divided by 1193.182.
    std::printf("  speed      %d (%.1f ms a frame)\n", speed, speed * 65 * 256 / 1193.182);
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT || depth != 8)
        warn("the player shows every file as 320x200 with 8 bits a pixel", &warnings);
    if (frames <= 0)
        warn("no frames in a pass: the player shows frame 1 and stays there", &warnings);
    if (speed < 0) warn("a negative speed: the player shows the frames back to back", &warnings);

    Screen screen;
    std::vector<uint8_t> first_pixels;
    std::array<uint8_t, COLOUR_MAP_BYTES> first_colours{};
    const int stored = frames > 0 ? frames + 1 : 1;
    std::optional<Refusal> refusal;
    for (int number = 1; number <= stored && !refusal; ++number) {
        // Without a positive count the single stored frame is labelled an ordinary one and no loop
        // check is made.
        const bool ring = frames > 0 && number == stored;
        refusal =
            show_frame(in, file_size, number, ring ? "ring frame" : "frame", screen, &warnings);
        if (refusal) break;
        // Copies the buffers themselves, since the next show_frame call draws over them.
        if (number == 1) {
            first_pixels = screen.pixels;
            first_colours = screen.colours;
        }
        if (ring && !looks_the_same(screen, first_pixels, first_colours))
            warn("the ring frame does not bring back frame 1: the loop shows a jump", &warnings);
    }
    if (refusal) {
        std::printf("  refused: %s\n", refusal->why.c_str());
        throw ToolError(path + ": the player would stop with \"" + status_text(refusal->status) +
                        "\": " + refusal->why);
    }
    // Each read so far got all the bytes it asked for, so the stream has not failed and its
    // position is the end of the last frame.
    const long long end = in.tellg();
    if (end < file_size)
        warn(std::to_string(file_size - end) + " bytes after the last frame are never read",
             &warnings);
    if (stated_size != file_size) warn("the header's file size is not the file's", &warnings);
    std::printf("%d warning%s\n", warnings, warnings == 1 ? "" : "s");
    // Warnings alone do not make the command fail.
    return 0;
}
