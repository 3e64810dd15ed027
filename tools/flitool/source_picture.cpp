/*
 * Loads a picture file whole, chooses its decoder by the first bytes and hands the pictures to a
 * sink. Threads reading side by side share a count of pixels, being_read: read_pictures opens a
 * Reservation, reserve_decoding adds to it and may wait, and the destructor gives the thread's sum
 * back.
 */
#include "source_picture.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tool_error.h"

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw ToolError(path + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path + ": " + std::strerror(errno));
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw ToolError(path + ": cannot read it");
    return bytes;
}

namespace {

// Pixels of pictures read at once: each takes about 11 bytes a pixel while it is decoded and
// fitted, so the pictures being read hold some 700 MB at most beyond the largest one.
constexpr long long READ_AT_ONCE = MAX_SOURCE_PIXELS;
std::mutex reading_lock;
std::condition_variable reading_done;
long long being_read = 0;
thread_local long long reserved_here = -1;  // -1 outside read_pictures

// The pixels this thread reserved while it read one file, given back when it is done.
class Reservation {
  public:
    Reservation() { reserved_here = 0; }
    ~Reservation() {
        {
            const std::lock_guard<std::mutex> hold(reading_lock);
            being_read -= reserved_here;
        }
        reserved_here = -1;
        reading_done.notify_all();
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
};

bool starts_with(const std::vector<uint8_t>& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

}  // namespace

void check_source_size(long width, long height) {
    if (width <= 0 || height <= 0)
        throw ToolError("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels");
    // The sides are tested before the product, so it is formed only from sides within the limit. A
    // 10000x10000 picture passes the side test and is refused for its 100 million pixels.
    if (width > MAX_SOURCE_SIDE || height > MAX_SOURCE_SIDE || width * height > MAX_SOURCE_PIXELS)
        throw ToolError("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                        ", larger than flitool reads (16384 a side, 64 million pixels); "
                        "scale it down first");
}

void reserve_decoding(long width, long height) {
    if (reserved_here < 0) return;
    // Widened before multiplying, so that the product does not overflow where long has 32 bits.
    const long long wanted = static_cast<long long>(width) * height;
    std::unique_lock<std::mutex> hold(reading_lock);
    // A thread that already holds pixels is not made to wait, or two could block each other for
    // ever. A picture above the whole limit gets in once nothing is held.
    reading_done.wait(hold, [&] {
        return reserved_here > 0 || being_read == 0 || being_read + wanted <= READ_AT_ONCE;
    });
    being_read += wanted;
    reserved_here += wanted;
}

void read_pictures(const std::string& path, const PictureSink& sink, ReadNotes* notes) {
    // Covers the sink's work as well, since the decoders are given the sink and run within this
    // scope; several reservations for one file add up until then.
    const Reservation reservation;
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    try {
        if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8))
            decode_png(bytes.data(), bytes.size(), sink, notes);
        else if (starts_with(bytes, "\xff\xd8\xff", 3))
            decode_jpeg(bytes.data(), bytes.size(), sink);
        else if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6))
            decode_gif(bytes.data(), bytes.size(), sink);
        else if (bytes.size() >= 6 && (bytes[4] == 0x11 || bytes[4] == 0x12) && bytes[5] == 0xAF)
            throw ToolError("an FLI or FLC animation, not a picture; use flitool convert");
        else
            throw ToolError("not a picture flitool reads (PNG, JPEG or GIF)");
    } catch (const ToolError& e) {
        throw ToolError(path + ": " + e.what());
    }
}
