// flitool info: the header, a summary of the frames and chunks the player reads (or each of
// them), and a warning for each thing the player would refuse or clip.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "commands/commands.h"
#include "encode/speed.h"
#include "fli.h"
#include "inspect/chunk_check.h"
#include "inspect/offscreen_screen.h"
#include "picture.h"
#include "player.h"
#include "read/flc_reader.h"
#include "read/source_picture.h"
#include "tool_error.h"
#include "write/standard_stream.h"

// Checks an FLI file by reading it as the player does, and reports on it. The header is read and
// printed first, which also sorts out pictures and FLC files; then each stored frame is read, its
// chunks checked, and the frame decoded onto one screen that carries over to the next. A Findings
// object goes through all these steps and gathers warnings, chunk totals and the largest frame. A
// refusal is returned rather than thrown, so that the summary is still printed before the command
// fails.
const char* const INFO_HELP =
    "usage: flitool info [--frames] FILE\n"
    "\n"
    "Prints the header's fields, the frames the player reads (the frames of a pass and the\n"
    "ring frame), their chunks by type with counts and bytes, the largest frame, and a\n"
    "warning for each thing the player would refuse or clip. Exits with status 1 when the\n"
    "player would refuse the file; an FLC file is summed up and pointed to flitool convert.\n"
    "Times are given in karvelo's step of 13.95 ms (71.7 a second) and at the format's\n"
    "nominal 1/70 s, which other players keep. FILE may be - for standard input.\n"
    "\n"
    "  --frames   list every frame with its size and chunks\n";

namespace {

// Why the player would stop: status gives the player's own message, why the details. command_info
// puts both into its final error.
struct Refusal {
    StatusCode status;
    std::string why;
};

// The picture the player would show, decoded with its own chunk dispatch.
struct Screen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_BYTES, 0);
    std::array<uint8_t, COLOUR_MAP_BYTES> colours{};
    // Built from the addresses of the two buffers above, so it must stay declared after them:
    // members are initialised in order of declaration.
    ScreenDesc desc = offscreen_screen(pixels.data(), colours.data());

    Screen() { load_mode_13h_palette(colours.data()); }
    // A copy's desc would still point to the buffers of the screen it was copied from.
    Screen(const Screen&) = delete;
};

// Same picture on screen: same pixels, and the same colours wherever a pixel uses them.
bool looks_the_same(const Screen& a, const std::vector<uint8_t>& pixels,
                    const std::array<uint8_t, COLOUR_MAP_BYTES>& colours) {
    if (a.pixels != pixels) return false;
    bool used[256] = {};
    // Palette entries that no pixel uses can't be seen. If only entry 200 differs and no pixel has
    // the value 200, the pictures count as the same.
    for (uint8_t p : pixels) used[p] = true;
    for (int i = 0; i < 256; ++i)
        if (used[i] && std::memcmp(&a.colours[3 * i], &colours[3 * i], 3) != 0) return false;
    return true;
}

// Pads to four digits, as the format's magic numbers are usually written: 0xAF12 gives AF12h, 0x3
// gives 0003h.
std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", v);
    return text;
}

// What is found on the way: warnings (printed at once beside the frame listing, or kept for
// after the summary with the frame they belong to), chunk totals and the largest frame.
struct Findings {
    bool list_frames = false;
    std::string where;  // the frame being read, "" for the header and the file
    std::vector<std::string> kept;
    // Counts kept warnings as well as printed ones, so the closing total covers both.
    int count = 0;
    std::map<uint16_t, ChunkTotal> chunks;
    unsigned long largest = 0;
    std::string largest_name;

    // Under a frame's listing, or outside any frame, the place is plain and the text is printed at
    // once. Otherwise it is kept with the frame's name in front, to make sense after the summary.
    void warn(const std::string& text) {
        ++count;
        if (list_frames || where.empty())
            std::printf("  warning: %s\n", text.c_str());
        else
            kept.push_back(where + ": " + text);
    }
    // The format is argument 2 because the hidden this pointer is argument 1; with this the
    // compiler checks the callers' arguments.
    void listing(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

void Findings::listing(const char* format, ...) const {
    if (!list_frames) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

std::string speed_text(double ms) {
    char text[80];
    // Zero must be caught before the division below. For 70 ms the text gives 14.29 frames a
    // second.
    if (ms <= 0)
        std::snprintf(text, sizeof text, "back to back");
    else
        std::snprintf(text, sizeof text, "%.1f ms a frame, %.2f frames a second", ms, 1000 / ms);
    return text;
}

// A speed in karvelo's step and in the format's nominal 1/70 s, which other players keep.
std::string fli_speed_text(int16_t speed) {
    // Speed 5 is about 69.75 ms in the player and 71.43 ms at the nominal step.
    if (speed <= 0) return "back to back";
    char text[120];
    std::snprintf(text, sizeof text, "%.2f ms a frame in karvelo, %.2f ms at the nominal 1/70 s",
                  speed * SPEED_STEP_MS, speed * NOMINAL_STEP_MS);
    return text;
}

// How long a pass of `frames` frames lasts (the ring frame takes frame 1's place).
std::string pass_text(int16_t speed, int frames) {
    char text[120];
    // A header without frames still shows frame 1, so it counts as one. 20 frames at speed 5 last
    // 20 x 5 x 13.95 ms = 1.395 s in the player and 1.429 s at 1/70 s.
    const int n = frames > 0 ? frames : 1;
    std::snprintf(text, sizeof text, "%.3f s in karvelo, %.3f s at 1/70 s (%d frame%s)",
                  n * std::max<int16_t>(speed, 0) * SPEED_STEP_MS / 1000,
                  n * std::max<int16_t>(speed, 0) * NOMINAL_STEP_MS / 1000, n, n == 1 ? "" : "s");
    return text;
}

// The map gives the rows in order of chunk type. name_of is passed in because FLI and FLC files
// name their chunks differently; where it returns null, the type's number is printed.
void print_chunks(const std::map<uint16_t, ChunkTotal>& chunks, const char* (*name_of)(uint16_t)) {
    const char* label = "  chunks     ";
    if (chunks.empty()) std::printf("%snone\n", label);
    for (const auto& [type, total] : chunks) {
        const char* name = name_of(type);
        // The temporary string for an unnamed type lives until the end of the whole printf call,
        // so its c_str() stays valid there.
        std::printf("%s%-8s %ld, %lld bytes\n", label,
                    name ? name : ("type " + std::to_string(type)).c_str(), total.count,
                    total.bytes);
        // Only the first row carries the label; blanks of the same width keep the later rows
        // aligned.
        label = "             ";
    }
}

// A frame's header and data as the player reads them; a refusal where it would stop.
std::optional<Refusal> read_frame_data(std::istream& in, long long file_size,
                                       const std::string& name, FrameHeader* frame,
                                       std::vector<uint8_t>* data, Findings& found) {
    // Where the frame's header starts. It is taken before the read, since the listing and the
    // check against the file's end both count from here.
    const long long at = in.tellg();
    uint8_t head[FRAME_HEADER_SIZE];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = in.gcount();
    if (got == 0) return Refusal{ST_TOO_SHORT, "the file ends before " + name};
    if (got < FRAME_HEADER_SIZE) return Refusal{ST_TOO_SHORT, name + ": its header is cut short"};
    decode_frame_header(head, frame);
    // From here on warnings belong to this frame. command_info clears the name once the walk is
    // over.
    found.where = name;
    found.listing("%s at %lld: %lu bytes, %d chunk%s\n", name.c_str(), at,
                  static_cast<unsigned long>(frame->size), frame->chunks,
                  frame->chunks == 1 ? "" : "s");
    // Noted before the checks below, so a frame that is then refused for its size can still be
    // named as the largest.
    if (frame->size > found.largest) {
        found.largest = frame->size;
        found.largest_name = name;
    }
    if (frame->magic != FRAME_MAGIC)
        return Refusal{ST_DAMAGED, name + ": magic " + hex(frame->magic) + ", not F1FAh"};
    // Signed and 64 bits wide, so that a size below the header's goes negative instead of wrapping
    // round: a size of 10 gives -6.
    const int64_t data_size = static_cast<int64_t>(frame->size) - FRAME_HEADER_SIZE;
    if (data_size < 0)
        return Refusal{ST_TOO_SHORT, name + ": its size is below its own 16-byte header"};
    // The largest frame that passes is 65551 bytes: 16 of header and 65535 of data. walk_chunks
    // relies on this limit when it casts offsets to 16 bits.
    if (data_size > 0xFFFF)
        return Refusal{ST_DAMAGED, name + ": " + std::to_string(data_size) +
                                       " bytes of data, more than the player's 65535"};
    // Tested before anything is read, so the message can say how much is there. A frame at 128
    // with 1000 bytes of data in a file of 644 bytes has 644 - 128 - 16 = 500 of them.
    if (at + FRAME_HEADER_SIZE + data_size > file_size)
        return Refusal{ST_TOO_SHORT, name + ": cut short, " +
                                         std::to_string(file_size - at - FRAME_HEADER_SIZE) +
                                         " of its " + std::to_string(data_size) +
                                         " bytes of data are in the file"};
    data->resize(static_cast<size_t>(data_size));
    in.read(reinterpret_cast<char*>(data->data()), data_size);
    if (in.gcount() != data_size) return Refusal{ST_TOO_SHORT, name + ": cannot read its data"};
    return std::nullopt;
}

// The frame's chunks as the player walks them, each listed and checked.
void walk_chunks(const FrameHeader& frame, const std::vector<uint8_t>& data, Findings& found) {
    size_t offset = 0;
    for (int c = 0; c < frame.chunks; ++c) {
        // Must come before the header is decoded, which reads six bytes at the offset. If the data
        // runs out after 3 of 5 chunks, the warning names chunks 4-5.
        if (offset + CHUNK_HEADER_SIZE > data.size()) {
            found.warn("chunks " + std::to_string(c + 1) + "-" + std::to_string(frame.chunks) +
                       " lie past the frame's data and are not decoded");
            break;
        }
        ChunkHeader chunk;
        decode_chunk_header(far_from_near(data.data()), static_cast<uint16_t>(offset), &chunk);
        const uint32_t size = chunk.size;
        const uint16_t type = chunk.type;
        // The walk moves on by the low 16 bits alone: a size of 65546 (1000Ah) gives a step of 10.
        const uint16_t step = static_cast<uint16_t>(size);
        const char* type_name = chunk_type_name(type);
        const size_t room = data.size() - offset;
        // The bytes after the chunk's header that really lie in the frame. A step of 20 with 12
        // bytes of room leaves 12 - 6 = 6; a step below 6 leaves none, and the subtraction can't
        // wrap round.
        const size_t payload =
            (step < CHUNK_HEADER_SIZE ? CHUNK_HEADER_SIZE : std::min<size_t>(step, room)) -
            CHUNK_HEADER_SIZE;
        const ChunkReport report = check_chunk(type, &data[offset + CHUNK_HEADER_SIZE], payload);
        found.listing("  %s %lu bytes: %s\n",
                      type_name ? type_name : ("type " + std::to_string(type)).c_str(),
                      static_cast<unsigned long>(size), report.summary.c_str());
        ChunkTotal& total = found.chunks[type];
        ++total.count;
        // Capped by the room left in the frame, so a damaged size can't inflate the totals.
        total.bytes += std::min<size_t>(size, room);
        if (size > 0xFFFF) found.warn("only the low 16 bits of the chunk's size are used");
        if (step < CHUNK_HEADER_SIZE)
            found.warn("its size is below its own 6-byte header");
        else if (step > room)
            found.warn("it runs " + std::to_string(step - room) + " bytes past the frame's data");
        for (const std::string& w : report.warnings) found.warn(w);
        // A step below 6 would land inside this chunk's own header, and one beyond the room would
        // leave the data, so there is no next chunk to find. The extra warning is given only if
        // the frame claims more chunks.
        if (step < CHUNK_HEADER_SIZE || step > room) {
            if (c + 1 < frame.chunks)
                found.warn("the frame's chunks cannot be followed past this one");
            break;
        }
        // A step equal to the room ends exactly at the end of the data; if chunks remain, the test
        // at the top of the loop reports them.
        offset += step;
    }
}

// One frame as the player reads it: prints it and decodes it into `screen`.
std::optional<Refusal> show_frame(std::istream& in, long long file_size, const std::string& name,
                                  Screen& screen, Findings& found) {
    FrameHeader frame;
    std::vector<uint8_t> data;
    if (std::optional<Refusal> refusal = read_frame_data(in, file_size, name, &frame, &data, found))
        return refusal;
    // A frame without data changes nothing, so the screen keeps the picture before it. That is no
    // refusal.
    if (data.empty()) {
        if (frame.chunks > 0) found.warn("the frame is empty, its chunk count is not used");
        return std::nullopt;
    }
    walk_chunks(frame, data, found);
    // walk_chunks only reports; the picture changes here, through the player's own decoder.
    decode_chunks(&screen.desc, &frame, far_from_near(data.data()), 0);
    return std::nullopt;
}

// An FLC file: what it holds, and how to make of it a file karvelo plays.
void describe_flc(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A lambda called on the spot lets the reader be initialised in one go while an error from its
    // constructor still gets the file's name.
    FlcReader reader = [&] {
        try {
            // Reads from a copy, as the size of bytes is still printed below.
            return FlcReader{std::vector<uint8_t>(bytes)};
        } catch (const ToolError& e) {
            throw ToolError(path + ": an FLC file that cannot be converted: " + e.what());
        }
    }();
    const FlcHeader& h = reader.header();
    std::string stopped;
    try {
        // The body is empty because the reader gathers the totals itself. An error ends the walk
        // but is kept as text, so what was read before it is still summed up.
        while (reader.next()) {
        }
    } catch (const ToolError& e) {
        stopped = e.what();
    }
    std::printf("%s: FLC animation, which karvelo does not play\n", path.c_str());
    std::printf("  file size  %lu bytes in the header, %zu in the file\n",
                static_cast<unsigned long>(h.size), bytes.size());
    std::printf("  magic      AF12h\n");
    std::printf("  frames     %d a pass\n", h.frames);
    std::printf("  picture    %dx%d, %d bits a pixel\n", h.width, h.height, h.depth);
    std::printf("  speed      %.0f ms (%s)\n", h.ms_per_frame, speed_text(h.ms_per_frame).c_str());
    std::printf("  offsets    frame 1 at %lu, frame 2 at %lu\n",
                static_cast<unsigned long>(h.frame1), static_cast<unsigned long>(h.frame2));
    // Names the types that FLC files add and leaves the rest to the FLI names. It captures
    // nothing, so it converts to the plain function pointer that print_chunks takes.
    print_chunks(reader.chunk_totals(), [](uint16_t type) -> const char* {
        switch (type) {
            case CHUNK_COLOR_256:
                return "COLOR256";
            case CHUNK_DELTA_WORDS:
                return "DELTA";
            case CHUNK_THUMBNAIL:
                return "STAMP";
            default:
                return chunk_type_name(type);
        }
    });
    if (reader.largest_frame() > 0)
        std::printf("  largest    frame %d, %zu bytes\n", reader.largest_frame_number(),
                    reader.largest_frame());
    for (const std::string& w : reader.warnings()) std::printf("  warning: %s\n", w.c_str());
    if (!stopped.empty() && reader.frames_read() > 0)
        std::printf("  damaged: %s; convert gives the %d whole frame%s before it\n",
                    stopped.c_str(), reader.frames_read(), reader.frames_read() == 1 ? "" : "s");
    else if (!stopped.empty())
        std::printf("  damaged: %s; there is nothing to convert\n", stopped.c_str());
    // Thrown for whole FLC files too, since the player can't play them. read_info_header relies on
    // this function never returning.
    throw ToolError(path + ": " + flc_way(path));
}

// The options and the one file: its name, or - for standard input.
std::string info_operand(const Args& args, Findings* found) {
    std::vector<std::string> operands;
    for (const std::string& a : args) {
        if (a == "--frames")
            found->list_frames = true;
        else if (a.size() > 1 && a[0] == '-')
            throw ToolError("unknown option '" + a + "' (see flitool info --help)");
        else
            operands.push_back(a);
    }
    if (operands.size() != 1) throw ToolError("info takes one file (see flitool info --help)");
    return operands[0];
}

// The file to read: a file opened, or standard input read whole.
struct InfoInput {
    std::ifstream file;
    std::istringstream piped;
    // Points to one of the two streams in this same object, so the object must stay where it was
    // built: in a moved one the pointer would still lead to the old place.
    std::istream* in = nullptr;
    long long size = 0;

    explicit InfoInput(const std::string& path) {
        if (is_standard_stream(path)) {
            const std::vector<uint8_t> bytes = read_standard_input();
            // A pipe can't be rewound, but the later steps call tellg and seekg, so the input is
            // held in a string stream.
            piped.str(std::string(bytes.begin(), bytes.end()));
            in = &piped;
            size = static_cast<long long>(bytes.size());
            return;
        }
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored))
            throw ToolError(path + ": is a folder, not a file");
        file.open(path, std::ios::binary);
        if (!file) throw ToolError(path + ": " + reason_and_way(errno));
        // The size is the position at the end of the file; the stream then goes back to the start
        // for the header.
        file.seekg(0, std::ios::end);
        size = file.tellg();
        file.seekg(0);
        in = &file;
    }
};

// The header, read and told; throws ToolError for a file that is not an FLI (an FLC is
// summed up first).
AnimHeader read_info_header(const std::string& path, InfoInput& input) {
    std::istream& in = *input.in;
    uint8_t raw[ANIM_HEADER_SIZE];
    in.read(reinterpret_cast<char*>(raw), sizeof raw);
    // A short read is not an error yet. The picture test comes first and looks only at the bytes
    // received, so a PNG of under 128 bytes is still called a picture.
    const std::streamsize got = in.gcount();
    if (const char* picture = picture_kind(raw, static_cast<size_t>(got)))
        throw ToolError(path + ": " + picture + ", not an FLI file; " + pictures_way(path));
    if (got < ANIM_HEADER_SIZE)
        throw ToolError(path +
                        ": not an FLI file, shorter than its 128-byte header (the player "
                        "says \"" +
                        std::string(status_text(ST_BAD_TYPE)) +
                        "\"); give it an FLI file, or make one with flitool make or convert");
    AnimHeader anim;
    decode_anim_header(raw, &anim);
    if (anim.magic == FLC_MAGIC) {
        // Back to the start, because the FLC reader wants the whole file, header included.
        // describe_flc ends by throwing, so the FLI check below is not reached.
        in.seekg(0);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        describe_flc(path, bytes);
    }
    if (anim.magic != FLI_MAGIC)
        throw ToolError(path + ": not an FLI file, magic " + hex(anim.magic) +
                        " instead of AF11h (the player says \"" + status_text(ST_BAD_TYPE) +
                        "\"); give it an FLI file, or make one with flitool make or convert");
    return anim;
}

void print_header(const std::string& path, const AnimHeader& anim, long long file_size,
                  Findings& found) {
    const int16_t frames = anim.frames;
    const int16_t speed = anim.speed;
    std::printf("%s: FLI animation\n", path.c_str());
    std::printf("  file size  %lu bytes in the header, %lld in the file\n",
                static_cast<unsigned long>(anim.size), file_size);
    std::printf("  magic      AF11h\n");
    // The ring frame is stored on top of the pass: 20 frames make 21 stored, while a count of zero
    // or less makes 1.
    std::printf("  frames     %d a pass, %d stored with the ring frame\n", frames,
                frames > 0 ? frames + 1 : 1);
    std::printf("  picture    %ux%u, %u bits a pixel\n", anim.width, anim.height, anim.depth);
    std::printf("  flags      %s\n", hex(anim.flags).c_str());
    std::printf("  speed      %d (%s)\n", speed, fli_speed_text(speed).c_str());
    std::printf("  pass       %s\n", pass_text(speed, frames).c_str());
    // No frame has been named yet, so these warnings are printed right under the header.
    if (anim.width != SCREEN_WIDTH || anim.height != SCREEN_HEIGHT || anim.depth != 8)
        found.warn("the player shows every file as 320x200 with 8 bits a pixel");
    if (frames <= 0) found.warn("no frames in a pass: the player shows frame 1 and stays there");
    if (speed < 0) found.warn("a negative speed: the player shows the frames back to back");
}

// Every stored frame in turn, decoded as the player decodes it; a refusal where it would stop.
std::optional<Refusal> walk_frames(std::istream& in, long long file_size, int16_t frames,
                                   Findings& found) {
    // One screen serves the whole walk, because later frames store only changes to the picture
    // before them.
    Screen screen;
    std::vector<uint8_t> first_pixels;
    std::array<uint8_t, COLOUR_MAP_BYTES> first_colours{};
    const int stored = frames > 0 ? frames + 1 : 1;
    for (int number = 1; number <= stored; ++number) {
        // Only a file with at least one frame in its pass has a ring frame; with 20 frames it is
        // number 21.
        const bool ring = frames > 0 && number == stored;
        const std::string name = (ring ? "ring frame " : "frame ") + std::to_string(number);
        if (std::optional<Refusal> refusal = show_frame(in, file_size, name, screen, found))
            return refusal;
        if (number == 1) {
            // Kept as copies, since the following frames draw over the screen; the ring frame is
            // compared with them at the end.
            first_pixels = screen.pixels;
            first_colours = screen.colours;
        }
        if (ring && !looks_the_same(screen, first_pixels, first_colours))
            found.warn("the ring frame does not bring back frame 1: the loop shows a jump");
    }
    return std::nullopt;
}

}  // namespace

int command_info(const Args& args) {
    Findings found;
    const std::string path = info_operand(args, &found);
    InfoInput input(path);
    std::istream& in = *input.in;
    const AnimHeader anim = read_info_header(path, input);
    print_header(path, anim, input.size, found);
    const std::optional<Refusal> refusal = walk_frames(in, input.size, anim.frames, found);
    // From here warnings concern the file as a whole. With a frame's name still set, those below
    // would go into the kept list after it has been printed, and so be lost.
    found.where.clear();
    print_chunks(found.chunks, chunk_type_name);
    if (!found.largest_name.empty())
        std::printf("  largest    %s, %lu bytes\n", found.largest_name.c_str(), found.largest);
    for (const std::string& w : found.kept) std::printf("  warning: %s\n", w.c_str());
    // Comes after the summary, so that a refused file still shows what was read up to the refusal.
    if (refusal) {
        std::printf("  refused: %s\n", refusal->why.c_str());
        throw ToolError(path + ": the player would stop with \"" + status_text(refusal->status) +
                        "\": " + refusal->why + remake_way(path));
    }
    // Each stored frame has been read whole by now, so the stream stands right after the last one.
    // In a file of 5000 bytes, a position of 4900 means 100 bytes left over.
    const long long end = in.tellg();
    if (end < input.size)
        found.warn(std::to_string(input.size - end) + " bytes after the last frame are never read");
    if (anim.size != input.size) found.warn("the header's file size is not the file's");
    std::printf("%d warning%s\n", found.count, found.count == 1 ? "" : "s");
    return 0;
}
