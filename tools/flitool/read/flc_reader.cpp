/*
 * Turns the bytes of an FLC or FLI file into a run of 8-bit pictures, one frame a call. The
 * constructor checks the header and sizes the picture; next finds the frame at at_, walks its
 * chunks and passes each to decode_chunk, whose decoders read the packed data through a Cursor and
 * write it through a Line. Picture and palette carry over from frame to frame, so the frames have
 * to be decoded in order. A bad header or frame throws ToolError, while a chunk that runs out of
 * bytes keeps what it has already drawn.
 */
#include "read/flc_reader.h"

#include <algorithm>
#include <cstring>

#include "encode/speed.h"
#include "fli.h"
#include "picture.h"
#include "read/source_picture.h"
#include "tool_error.h"

namespace {

// Bytes read from the front of a chunk's payload; a read past its end fails and reads nothing.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool u8(uint8_t* v) {
        if (at_ >= size_) return false;
        *v = data_[at_++];
        return true;
    }
    bool s8(int* v) {
        uint8_t b;
        if (!u8(&b)) return false;
        *v = static_cast<int8_t>(b);
        return true;
    }
    bool u16(uint16_t* v) {
        // at_ never passes size_, as each read moves it only over bytes it has found to be there;
        // the subtraction therefore cannot wrap.
        if (size_ - at_ < 2) return false;
        *v = get_le16(data_ + at_);
        at_ += 2;
        return true;
    }
    // `count` bytes in place, or null when fewer are left.
    const uint8_t* take(size_t count) {
        if (size_ - at_ < count) return nullptr;
        const uint8_t* p = data_ + at_;
        at_ += count;
        return p;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// One line of the picture; writes past either end are dropped.
struct Line {
    uint8_t* row;
    long width;

    void put(long x, uint8_t v) const {
        if (x >= 0 && x < width) row[x] = v;
    }
    // Goes through the whole count even past the edge, each pixel checked by put, so callers may
    // advance x by the full count and stay in step with the data.
    void copy(long x, const uint8_t* from, long count) const {
        for (long i = 0; i < count; ++i) put(x + i, from[i]);
    }
    void fill(long x, uint8_t v, long count) const {
        for (long i = 0; i < count && x + i < width; ++i) put(x + i, v);
    }
};

// Line y of a picture `width` pixels wide.
Line line_of(std::vector<uint8_t>& pixels, long width, long y) {
    // y must be below the picture's height: Line checks columns only, so the decoders bound y
    // before they call. The pointer stays valid because pixels_ is sized once, in the constructor.
    return Line{&pixels[size_t(y) * size_t(width)], width};
}

std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", v);
    return text;
}

}  // namespace

FlcReader::FlcReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    // A picture is named as one, however small.
    if (const char* picture = picture_kind(bytes_.data(), bytes_.size()))
        throw ToolError(std::string(picture) +
                        ", not an FLC or FLI file; make an FLI file of pictures with "
                        "flitool make OUT.fli PICTURE...");
    const char* const WAY = "; flitool convert takes FLC and FLI files, flitool make pictures";
    if (bytes_.size() < ANIM_HEADER_SIZE)
        throw ToolError(std::string("not an FLC or FLI file, shorter than its 128-byte header") +
                        WAY);
    const uint8_t* h = bytes_.data();
    header_.magic = get_le16(h + 4);
    if (header_.magic != FLC_MAGIC && header_.magic != FLI_MAGIC)
        throw ToolError("not an FLC or FLI file (magic " + hex(header_.magic) + ")" + WAY);
    header_.size = get_le32(h);
    header_.frames = get_le16(h + 6);
    header_.depth = get_le16(h + 12);
    if (header_.magic == FLC_MAGIC) {
        header_.width = get_le16(h + 8);
        header_.height = get_le16(h + 10);
        header_.ms_per_frame = get_le32(h + 16);
        header_.frame1 = get_le32(h + 80);
        header_.frame2 = get_le32(h + 84);
        if (header_.depth != 8)
            throw ToolError("an FLC file of " + std::to_string(header_.depth) +
                            " bits a pixel; only 8 can be read");
    } else {
        // Every FLI picture is 320x200, whatever the header says, as the player shows it.
        header_.width = SCREEN_WIDTH;
        header_.height = SCREEN_HEIGHT;
        header_.fli_speed = static_cast<int16_t>(get_le16(h + 16));
        header_.ms_per_frame = header_.fli_speed * SPEED_STEP_MS;
        // As the player reads the count, signed; none a pass is one picture.
        header_.frames = std::max<int>(static_cast<int16_t>(get_le16(h + 6)), 1);
    }
    if (header_.width < 1 || header_.height < 1 || header_.width > FLC_MAX_SIDE ||
        header_.height > FLC_MAX_SIDE)
        throw ToolError("a picture of " + std::to_string(header_.width) + "x" +
                        std::to_string(header_.height) + " pixels, beyond what can be read (1 to " +
                        std::to_string(FLC_MAX_SIDE) + " a side)");
    if (header_.frames < 1) throw ToolError("no frames");
    // Allocated after the side check, so at most 4096 x 4096 bytes; the first frame is drawn onto
    // index 0 everywhere.
    pixels_.assign(size_t(header_.width) * size_t(header_.height), 0);
    // Frames follow the header directly unless an FLC file gives a usable frame1; an offset inside
    // the header or past the end is ignored, not an error. This also keeps at_ within bytes_,
    // which next relies on for its subtractions.
    at_ = ANIM_HEADER_SIZE;
    if (header_.magic == FLC_MAGIC && header_.frame1 >= ANIM_HEADER_SIZE &&
        header_.frame1 < bytes_.size())
        at_ = header_.frame1;
}

// Follows the chunk sizes without decoding. The caller has made sure of FRAME_HEADER_SIZE bytes,
// so room - at cannot wrap at the start, and each chunk accepted leaves at no greater than room. A
// frame of no chunks counts as whole.
bool FlcReader::chunks_whole(const uint8_t* frame, size_t room) const {
    const int chunks = get_le16(frame + 6);
    size_t at = FRAME_HEADER_SIZE;
    for (int c = 0; c < chunks; ++c) {
        if (room - at < CHUNK_HEADER_SIZE) return false;
        const uint32_t chunk_size = get_le32(frame + at);
        if (chunk_size < CHUNK_HEADER_SIZE || chunk_size > room - at) return false;
        at += chunk_size;
    }
    return true;
}

// Compares the whole text, so the same trouble in a hundred frames is listed once; texts that name
// a frame number or a chunk type stay apart.
void FlcReader::warn_once(const std::string& text) {
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
        warnings_.push_back(text);
}

bool FlcReader::next() {
    if (done_ >= header_.frames) return false;
    const int number = done_ + 1;
    // Before the second frame the header's frame2 replaces the position reached by adding up
    // sizes, which passes over whatever lies between.
    if (number == 2 && header_.magic == FLC_MAGIC && header_.frame2 >= ANIM_HEADER_SIZE &&
        header_.frame2 < bytes_.size())
        at_ = header_.frame2;
    const std::string name = "frame " + std::to_string(number);
    for (;;) {
        if (bytes_.size() - at_ < FRAME_HEADER_SIZE)
            throw ToolError(at_ >= bytes_.size() ? "the file ends before " + name
                                                 : name + ": its header is cut short");
        const uint8_t* f = bytes_.data() + at_;
        uint32_t size = get_le32(f);
        const uint16_t magic = get_le16(f + 4);
        if (magic != FLC_PREFIX && magic != FRAME_MAGIC)
            throw ToolError(name + ": magic " + hex(magic) + ", not F1FAh");
        // Also guarantees progress: a prefix chunk of size 0 would otherwise be read again without
        // end.
        if (size < FRAME_HEADER_SIZE)
            throw ToolError(name + ": its size is below its own 16-byte header");
        const size_t room = bytes_.size() - at_;
        if (magic == FLC_PREFIX) {  // settings of the program that wrote the file
            if (size > room) throw ToolError(name + ": cut short, the file ends inside it");
            at_ += size;
            continue;
        }
        if (size > room) {
            // Writers pad frames to an even size and some lose the last byte, or the file was
            // cut: a frame whose chunks all lie whole in what is there is read all the same.
            if (!chunks_whole(f, room))
                throw ToolError(name + ": cut short, the file ends inside it");
            const uint32_t over = static_cast<uint32_t>(size - room);
            warn_once(name + ": its size runs " + std::to_string(over) +
                      (over == 1 ? " byte" : " bytes") +
                      " past the end of the file, but its chunks are whole and are read");
            size = static_cast<uint32_t>(room);
        }
        // Strictly greater, so among equal frames the earliest keeps its number; a frame that
        // overruns the file counts with its shortened size.
        if (size > largest_) {
            largest_ = size;
            largest_number_ = number;
        }
        const int chunks = get_le16(f + 6);
        frame_delay_ = header_.magic == FLC_MAGIC ? get_le16(f + 8) : 0;
        const uint8_t* data = f + FRAME_HEADER_SIZE;
        const size_t data_size = size - FRAME_HEADER_SIZE;
        size_t offset = 0;
        for (int c = 0; c < chunks; ++c) {
            if (data_size - offset < CHUNK_HEADER_SIZE) {
                warn_once("a frame's chunks lie past its data and are not read");
                break;
            }
            const uint32_t chunk_size = get_le32(data + offset);
            const uint16_t type = get_le16(data + offset + 4);
            // Nothing after such a chunk can be found, since its size is what leads to the next
            // one, so the loop ends. With data_size 100, offset 40 and a stated size of 90, 60
            // bytes are counted and 54 go to the decoder; a size below the 6-byte chunk header
            // gives the decoder nothing.
            if (chunk_size < CHUNK_HEADER_SIZE || chunk_size > data_size - offset) {
                warn_once("a chunk runs past its frame and is read only that far");
                ChunkTotal& t = totals_[type];
                ++t.count;
                t.bytes += static_cast<long long>(data_size - offset);
                decode_chunk(
                    type, data + offset + CHUNK_HEADER_SIZE,
                    chunk_size < CHUNK_HEADER_SIZE ? 0 : data_size - offset - CHUNK_HEADER_SIZE);
                break;
            }
            ChunkTotal& t = totals_[type];
            ++t.count;
            t.bytes += chunk_size;
            decode_chunk(type, data + offset + CHUNK_HEADER_SIZE, chunk_size - CHUNK_HEADER_SIZE);
            offset += chunk_size;
        }
        // Steps by the frame's size, not by where its chunks ended, so padding after the last
        // chunk is skipped. done_ moves only now, so a frame that threw is not counted as read.
        at_ += size;
        done_ = number;
        return true;
    }
}

void FlcReader::decode_chunk(uint16_t type, const uint8_t* data, size_t size) {
    switch (type) {
        case CHUNK_COLOR_256:
        case CHUNK_COLOR:
            return decode_colours(data, size, type == CHUNK_COLOR);
        case CHUNK_BLACK:
            return decode_black();
        case CHUNK_COPY:
            return decode_copy(data, size);
        case CHUNK_BRUN:
            return decode_brun(data, size);
        case CHUNK_LC:
            return decode_lc(data, size);
        case CHUNK_DELTA_WORDS:
            return decode_delta_words(data, size);
        case CHUNK_THUMBNAIL:
            return;  // a small picture for file browsers; the frames hold the real one
        default:
            warn_once("chunks of type " + std::to_string(type) + " are not known and are skipped");
            return;
    }
}

void FlcReader::decode_colours(const uint8_t* data, size_t size, bool six_bits) {
    Cursor in(data, size);
    // Packets of entries to skip and entries to set; a count of 0 means 256.
    uint16_t packets = 0;
    in.u16(&packets);
    int index = 0;
    for (int p = 0; p < packets; ++p) {
        uint8_t skip, count;
        if (!in.u8(&skip) || !in.u8(&count)) return;
        // The skip counts from the end of the packet before: skip 2, count 3 sets entries 2 to 4,
        // and a following skip of 1 starts at 6.
        index += skip;
        const int n = count == 0 ? 256 : count;
        // Taken whole before any entry is set, so a packet cut short changes nothing; its bytes
        // for entries past 255 must be there too.
        const uint8_t* rgb = in.take(size_t(3) * n);
        if (rgb == nullptr) return;
        for (int i = 0; i < n && index < 256; ++i, ++index)
            for (int c = 0; c < 3; ++c)
                palette_[3 * index + c] = six_bits ? from_vga(rgb[3 * i + c] & 63) : rgb[3 * i + c];
        if (index >= 256) {
            if (p + 1 < packets) warn_once("colour packets past entry 255 are dropped");
            return;
        }
    }
}

void FlcReader::decode_black() {
    std::fill(pixels_.begin(), pixels_.end(), 0);
}

void FlcReader::decode_copy(const uint8_t* data, size_t size) {
    // A short chunk leaves the rest of the old picture standing, and surplus bytes are ignored.
    const size_t n = std::min(size, pixels_.size());
    std::memcpy(pixels_.data(), data, n);
    if (n < pixels_.size()) warn_once("a COPY chunk holds less than a whole picture");
}

void FlcReader::decode_brun(const uint8_t* data, size_t size) {
    const long width = header_.width;
    const long height = header_.height;
    Cursor in(data, size);
    // Each line: a packet count that is not needed, then runs (count > 0, one byte
    // repeated) and literals (count < 0) until the line is full.
    for (long y = 0; y < height; ++y) {
        uint8_t ignored;
        if (!in.u8(&ignored)) return;
        const Line l = line_of(pixels_, width, y);
        // x counts the pixels coded, not those stored. At width 4, a run of 3 and then 2 literals
        // take x to 3 and 5: the second literal is dropped and the next line starts afresh at
        // column 0.
        for (long x = 0; x < width;) {
            int count;
            if (!in.s8(&count)) return;
            if (count > 0) {
                uint8_t v;
                if (!in.u8(&v)) return;
                l.fill(x, v, count);
                x += count;
            } else if (count < 0) {
                const uint8_t* literal = in.take(size_t(-count));
                if (literal == nullptr) return;
                l.copy(x, literal, -count);
                x += -count;
            } else {
                break;  // no progress is possible on this line
            }
        }
    }
}

void FlcReader::decode_lc(const uint8_t* data, size_t size) {
    const long width = header_.width;
    const long height = header_.height;
    Cursor in(data, size);
    // The first line and the number of lines, then for each line packets of a column
    // skip and literals (count > 0) or a run (count < 0), in bytes.
    uint16_t first, lines;
    if (!in.u16(&first) || !in.u16(&lines)) return;
    for (long y = first; y < long{first} + lines; ++y) {
        if (y >= height) {
            warn_once("LC lines past the bottom of the picture are dropped");
            return;
        }
        uint8_t packets;
        if (!in.u8(&packets)) return;
        const Line l = line_of(pixels_, width, y);
        long x = 0;
        for (int p = 0; p < packets; ++p) {
            uint8_t skip;
            int count;
            if (!in.u8(&skip) || !in.s8(&count)) return;
            // A count of 0 only moves x, so a gap wider than one byte can hold is crossed in
            // steps: skip 255 with count 0, then skip 45, reaches column 300. The sign of the
            // count means the opposite of what it does in BRUN.
            x += skip;
            if (count > 0) {
                const uint8_t* literal = in.take(size_t(count));
                if (literal == nullptr) return;
                l.copy(x, literal, count);
                x += count;
            } else if (count < 0) {
                uint8_t v;
                if (!in.u8(&v)) return;
                l.fill(x, v, -count);
                x += -count;
            }
        }
    }
}

void FlcReader::decode_delta_words(const uint8_t* data, size_t size) {
    const long width = header_.width;
    const long height = header_.height;
    Cursor in(data, size);
    // The number of lines with packets; before each line's packet count, words whose top
    // bits say skip lines (11) or set the line's last pixel (10). Packets move in words:
    // a column skip in bytes, then literal words (count > 0) or one word repeated.
    uint16_t lines;
    if (!in.u16(&lines)) return;
    long y = 0;
    for (int l = 0; l < lines; ++l) {
        uint16_t word;
        for (;;) {
            if (!in.u16(&word)) return;
            if ((word & 0xC000) == 0xC000) {
                // The word is a negative line count in 16 bits: FFFEh is 65534, so y moves down by
                // 65536 - 65534 = 2.
                y += 0x10000 - word;
            } else if ((word & 0xC000) == 0x8000) {
                // The low byte is the pixel: 8005h puts 5 in the last column. y stays where it is,
                // so packets that follow directly are for the same line. Below the picture the
                // word has no effect.
                if (y < height)
                    line_of(pixels_, width, y).put(width - 1, static_cast<uint8_t>(word));
            } else if ((word & 0xC000) == 0x4000) {
                warn_once("a word-delta chunk holds an undefined opcode; the rest is dropped");
                return;
            } else {
                // Top bits 00: the word is the line's packet count, which ends the search. Only
                // such words use up one of `lines`; skips and last pixels do not.
                break;
            }
        }
        if (y >= height) {
            warn_once("word-delta lines past the bottom of the picture are dropped");
            return;
        }
        const Line row = line_of(pixels_, width, y);
        long x = 0;
        for (int p = 0; p < word; ++p) {
            uint8_t skip;
            int count;
            if (!in.u8(&skip) || !in.s8(&count)) return;
            x += skip;
            if (count > 0) {
                const uint8_t* literal = in.take(size_t(2) * count);
                if (literal == nullptr) return;
                row.copy(x, literal, 2L * count);
                x += 2L * count;
            } else if (count < 0) {
                const uint8_t* pair = in.take(2);
                if (pair == nullptr) return;
                // One pair repeated: count -3 with the bytes 5 and 6 at x = 10 writes 5 6 5 6 5 6
                // to columns 10 to 15.
                for (int i = 0; i < -count; ++i, x += 2) row.copy(x, pair, 2);
            }
        }
        // Each counted line moves down one, even with no packets, so a skip word counts from the
        // line after it.
        ++y;
    }
}
