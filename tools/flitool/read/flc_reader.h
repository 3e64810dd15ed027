// FLC files (magic AF12h: any size, 8-bit colour values, a word-oriented delta chunk) and FLI
// files (AF11h) read frame by frame as hostile input: every read is bounded by the bytes that
// hold it and every write by the picture, so that a damaged file gives a damaged picture or
// an error, never a read or write out of bounds.
#ifndef KARVELO_FLITOOL_FLC_READER_H
#define KARVELO_FLITOOL_FLC_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr uint16_t FLC_MAGIC = 0xAF12;
constexpr uint16_t FLC_PREFIX = 0xF100;

// Chunk types of FLC beside FLI's.
constexpr uint16_t CHUNK_COLOR_256 = 4;
constexpr uint16_t CHUNK_DELTA_WORDS = 7;
constexpr uint16_t CHUNK_THUMBNAIL = 18;

// The largest picture accepted, so that a header cannot ask for gigabytes.
constexpr int FLC_MAX_SIDE = 4096;

struct FlcHeader {
    uint16_t magic = 0;
    uint32_t size = 0;
    int frames = 0;  // of one pass, the ring frame not counted
    int width = 0;
    int height = 0;
    int depth = 0;
    double ms_per_frame = 0;  // FLC: as stored; FLI: its steps of 1/70 s in milliseconds
    int16_t fli_speed = 0;    // FLI: as stored
    uint32_t frame1 = 0;      // FLC: the offsets of frames 1 and 2, 0 where not given
    uint32_t frame2 = 0;
};

struct ChunkTotal {
    long count = 0;
    long long bytes = 0;
};

class FlcReader {
  public:
    // Throws ToolError for a file that is not FLC or FLI, or whose header cannot be used.
    explicit FlcReader(std::vector<uint8_t> bytes);

    const FlcHeader& header() const { return header_; }

    // Decodes the next frame of the pass onto the picture. False once the pass is done.
    // Throws ToolError for a frame that is missing, cut short or not a frame.
    bool next();
    int frames_read() const { return done_; }
    // The delay the latest frame's header gives in place of the header's speed (FLC: its
    // milliseconds, 0 where it gives none).
    int frame_delay_ms() const { return frame_delay_; }

    const std::vector<uint8_t>& pixels() const { return pixels_; }        // width x height indices
    const std::array<uint8_t, 768>& palette() const { return palette_; }  // 8-bit values

    // Every chunk read so far by type, and what the decoding had to skip or clip.
    const std::map<uint16_t, ChunkTotal>& chunk_totals() const { return totals_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    size_t largest_frame() const { return largest_; }
    int largest_frame_number() const { return largest_number_; }

  private:
    // Each chunk onto the picture or the palette, by its type; one decoder a chunk type.
    void decode_chunk(uint16_t type, const uint8_t* data, size_t size);
    void decode_colours(const uint8_t* data, size_t size, bool six_bits);  // COLOR, COLOR_256
    void decode_black();
    void decode_copy(const uint8_t* data, size_t size);
    void decode_brun(const uint8_t* data, size_t size);
    void decode_lc(const uint8_t* data, size_t size);
    void decode_delta_words(const uint8_t* data, size_t size);  // FLC's DELTA
    void warn_once(const std::string& text);
    // Whether the frame's chunks all lie inside the `room` bytes from its start.
    bool chunks_whole(const uint8_t* frame, size_t room) const;

    std::vector<uint8_t> bytes_;
    FlcHeader header_;
    size_t at_ = 0;  // where the next frame (or prefix chunk) starts
    int done_ = 0;
    int frame_delay_ = 0;
    std::vector<uint8_t> pixels_;
    std::array<uint8_t, 768> palette_{};
    std::map<uint16_t, ChunkTotal> totals_;
    std::vector<std::string> warnings_;
    size_t largest_ = 0;
    int largest_number_ = 0;
};

#endif
