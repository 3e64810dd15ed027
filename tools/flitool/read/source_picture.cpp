/*
 * Tells files apart by their first bytes and hands the pictures in them to a sink. read_pictures
 * loads the whole file, picks a decoder by its signature and puts the path before the message of a
 * ToolError. Threads reading side by side share one count of bytes, being_read: a Reservation
 * opens a thread's account, reserve_decoding adds to it, waiting for room if need be, and the
 * destructor gives the sum back.
 */
#include "read/source_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "read/gif_reader.h"
#include "read/jpeg_reader.h"
#include "read/play_count.h"
#include "read/png_reader.h"
#include "tool_error.h"
#include "write/standard_stream.h"

const char* picture_kind(const uint8_t* head, size_t size) {
    if (size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "a PNG picture";
    if (size >= 3 && std::memcmp(head, "\xff\xd8\xff", 3) == 0) return "a JPEG picture";
    if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "a GIF picture";
    return nullptr;
}

std::string flc_way(const std::string& path) {
    return "an FLC file, which karvelo does not play; make an FLI file of it with flitool "
           "convert " +
           shell_word(path) + " OUT.fli";
}

std::string pictures_way(const std::string& path) {
    return "make an FLI file of pictures with flitool make OUT.fli " + shell_word(path);
}

std::string what_it_is_instead(const std::string& path) {
    uint8_t head[8] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // A file under 8 bytes clears the two bytes the tests below hang on: picture signatures
        // start at head[0], the FLC mark at head[4]. A file of just the 6 bytes GIF89a thus gives
        // an empty answer.
        if (std::fread(head, 1, sizeof head, f) != sizeof head) head[0] = head[4] = 0;
        std::fclose(f);
    }
    if (head[4] == 0x12 && head[5] == 0xAF) return "it is " + flc_way(path);
    if (picture_kind(head, sizeof head)) return "it is a picture; " + pictures_way(path);
    return "";
}

void check_readable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw ToolError(path + ": " + reason_and_way(errno));
    std::fclose(f);
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    if (path == "-") return read_standard_input();
    std::error_code ignored;
    // Tested first because opening a folder can succeed on some systems and fail only when read. A
    // missing path counts as no folder here and is left for the open below to report.
    if (std::filesystem::is_directory(path, ignored))
        throw ToolError(path + ": is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path + ": " + reason_and_way(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw ToolError(path + ": cannot read it");
    return bytes;
}

namespace {

// Bytes that the pictures being read at once may hold between them: files, decoded pixels
// and canvases. Many large photos read side by side on all cores then stay under 200 MB
// at the peak, while one picture alone may take what it needs.
constexpr long long READ_AT_ONCE = 128LL * 1024 * 1024;
std::mutex reading_lock;
std::condition_variable reading_done;
// The sum of what the threads have reserved and not yet given back; read and changed only under
// reading_lock.
long long being_read = 0;
thread_local long long reserved_here = -1;  // -1 outside read_pictures

// The bytes this thread reserved while it read one file, given back when it is done.
class Reservation {
  public:
    // Zero, unlike -1, makes reserve_decoding count for this thread. Two of these must not nest on
    // one thread: the inner would reset the count, and the outer's bytes would stay in being_read.
    Reservation() { reserved_here = 0; }
    ~Reservation() {
        {
            const std::lock_guard<std::mutex> hold(reading_lock);
            being_read -= reserved_here;
        }
        reserved_here = -1;
        // Wakes all waiters, since each may want a different amount and a single one picked might
        // still not fit.
        reading_done.notify_all();
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
};

bool starts_with(const std::vector<uint8_t>& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

}  // namespace

// Sides of zero or less are refused first, since two negative ones would multiply to a positive
// count. 8192x8192 is exactly the limit of 67,108,864 pixels and passes; 8193x8192 does not.
void check_source_size(long long width, long long height, const char* what) {
    if (width <= 0 || height <= 0)
        throw ToolError(std::string(what) + " of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels");
    if (width * height > MAX_SOURCE_PIXELS)
        throw ToolError(std::string(what) + " of " + std::to_string(width) + "x" +
                        std::to_string(height) +
                        " pixels, more than the 67 million that flitool holds at once; "
                        "scale it down first");
}

void reserve_decoding(long long bytes) {
    if (reserved_here < 0) return;
    std::unique_lock<std::mutex> hold(reading_lock);
    // A thread that already holds bytes goes ahead even past the limit; otherwise two threads
    // could each hold a part and wait for the other for ever. When nothing is held, a request
    // above the whole limit passes too. With 100 MB held, a thread's first request of 20 MB is let
    // in and one of 40 MB waits.
    reading_done.wait(hold, [&] {
        return reserved_here > 0 || being_read == 0 || being_read + bytes <= READ_AT_ONCE;
    });
    being_read += bytes;
    reserved_here += bytes;
}

void read_pictures(const std::string& path, const PictureSink& sink, ReadNotes* notes,
                   const ReadOptions& options) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw ToolError(path +
                        ": is a folder, not a picture; name the pictures in it (for "
                        "example " +
                        path + "/*.png)");
    // Made before bytes and so destroyed after them: the file's memory is freed before its share
    // is given back, also when a decoder throws.
    const Reservation reservation;
    struct stat file;
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) reserve_decoding(file.st_size);
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    if (const std::string w = play_count_warning(bytes.data(), bytes.size()); notes && !w.empty())
        notes->warnings.push_back(w);
    try {
        if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8))
            decode_png(bytes.data(), bytes.size(), sink, notes, options);
        else if (starts_with(bytes, "\xff\xd8\xff", 3))
            decode_jpeg(bytes.data(), bytes.size(), sink, notes, options);
        else if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6))
            decode_gif(bytes.data(), bytes.size(), sink, notes, options);
        else if (bytes.size() >= 6 && bytes[4] == 0x12 && bytes[5] == 0xAF)
            throw ToolError("not a picture: " + flc_way(path));
        else if (bytes.size() >= 6 && bytes[4] == 0x11 && bytes[5] == 0xAF)
            throw ToolError(
                "an FLI animation, not a picture; to make it again use flitool "
                "convert " +
                shell_word(path) +
                " OUT.fli, or flitool frames to get its "
                "pictures");
        else if (bytes.empty())
            throw ToolError("an empty file, not a picture; check that it was saved whole");
        else
            throw ToolError(
                "not a picture flitool reads (PNG, JPEG or GIF); save it as PNG first, or, of a "
                "video, export its frames as PNG pictures with the program that made it, then "
                "give them to flitool make");
    } catch (const ToolError& e) {
        // read_file_bytes is called outside the try because its errors already name the path,
        // which would otherwise appear twice.
        throw ToolError(path + ": " + e.what());
    }
}
