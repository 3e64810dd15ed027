/*
 * Finds the orientation number in a JPEG's header and rearranges an RGB picture by it.
 * jpeg_orientation walks the marker segments up to the first Exif block and hands its payload to
 * orientation_in, which reads the TIFF directory inside it through Tiff. Anything malformed on the
 * way ends the search and gives Orientation::normal. orient never looks at the file: it takes the
 * orientation and rebuilds the pixel buffer, one stored pixel for each pixel seen.
 */
#include "read/exif_orientation.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint8_t MARKER_SOS = 0xDA;  // the picture's data starts: no more header segments
constexpr uint8_t MARKER_EOI = 0xD9;
constexpr uint8_t MARKER_APP1 = 0xE1;
constexpr uint16_t TAG_ORIENTATION = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;

// A TIFF structure of `size` bytes in either byte order; every read is checked against size.
class Tiff {
  public:
    Tiff(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Must succeed before the offsets are read, since it sets the byte order that u16 and u32 go
    // by: II is little-endian, MM big-endian. The magic 42 is itself read in that order.
    bool open() {
        if (size_ < 8) return false;
        if (data_[0] == 'I' && data_[1] == 'I')
            big_ = false;
        else if (data_[0] == 'M' && data_[1] == 'M')
            big_ = true;
        else
            return false;
        uint16_t magic = 0;
        return u16(2, &magic) && magic == 42;
    }

    bool u16(size_t at, uint16_t* out) const {
        // Testing at > size_ first keeps the subtraction from wrapping round.
        if (at > size_ || size_ - at < 2) return false;
        const uint8_t* p = data_ + at;
        *out = big_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
        return true;
    }

    bool u32(size_t at, uint32_t* out) const {
        uint16_t a = 0, b = 0;
        if (!u16(at, &a) || !u16(at + 2, &b)) return false;
        *out = big_ ? uint32_t{a} << 16 | b : uint32_t{b} << 16 | a;
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    bool big_ = false;
};

// The orientation entry of IFD0 of the Exif block's TIFF structure; 0 where there is none.
int orientation_in(const uint8_t* tiff_data, size_t size) {
    Tiff tiff(tiff_data, size);
    uint32_t ifd = 0;
    uint16_t entries = 0;
    if (!tiff.open() || !tiff.u32(4, &ifd) || !tiff.u16(ifd, &entries)) return 0;
    for (size_t e = 0; e < entries; ++e) {
        // After the two-byte entry count come entries of 12 bytes: tag, type, count and a
        // four-byte value field. With ifd = 8, entry 2 starts at 8 + 2 + 24 = 34.
        const size_t at = size_t{ifd} + 2 + 12 * e;
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t count = 0;
        if (!tiff.u16(at, &tag) || !tiff.u16(at + 2, &type) || !tiff.u32(at + 4, &count) ||
            !tiff.u16(at + 8, &value))
            return 0;
        // The first orientation entry decides. A single SHORT lies in the first two bytes of the
        // value field in either byte order, hence the read at + 8.
        if (tag == TAG_ORIENTATION) return type == TYPE_SHORT && count == 1 ? value : 0;
    }
    return 0;
}

}  // namespace

Orientation jpeg_orientation(const uint8_t* data, size_t size) {
    // Segments from after SOI: FF, a marker, and (but for the markers that stand alone) a
    // big-endian length that counts itself.
    size_t at = 2;
    while (at < size) {
        if (data[at] != 0xFF) break;
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) break;
        const uint8_t marker = data[at++];
        if (marker == MARKER_SOS || marker == MARKER_EOI) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (size - at < 2) break;
        const size_t length = size_t{data[at]} << 8 | data[at + 1];
        // The length includes its own two bytes, so 2 is an empty payload and less is malformed.
        // Being at most size - at, it keeps the payload and the next position inside the data.
        if (length < 2 || length > size - at) break;
        const uint8_t* payload = data + at + 2;
        const size_t payload_size = length - 2;
        // APP1 also carries other data, such as XMP, so the signature is compared; a segment
        // without it is stepped over.
        if (marker == MARKER_APP1 && payload_size >= 6 &&
            std::memcmp(payload, "Exif\0\0", 6) == 0) {
            const int value = orientation_in(payload + 6, payload_size - 6);
            return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::normal;
        }
        at += length;
    }
    return Orientation::normal;
}

void orient(SourcePicture& picture, Orientation orientation) {
    if (orientation == Orientation::normal) return;
    const size_t w = static_cast<size_t>(picture.width);
    const size_t h = static_cast<size_t>(picture.height);
    // Relies on the enum's order: the values from transposed (5) on are those that swap the sides.
    const bool quarter = orientation >= Orientation::transposed;
    const size_t out_w = quarter ? h : w;
    const size_t out_h = quarter ? w : h;
    std::vector<uint8_t> out(picture.rgb.size());
    for (size_t y = 0; y < out_h; ++y)
        for (size_t x = 0; x < out_w; ++x) {
            // The stored pixel seen at (x, y).
            size_t sx = x, sy = y;
            switch (orientation) {
                case Orientation::normal:
                    break;
                case Orientation::mirrored:
                    sx = w - 1 - x;
                    break;
                case Orientation::upside_down:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case Orientation::upside_down_mirrored:
                    sy = h - 1 - y;
                    break;
                case Orientation::transposed:
                    sx = y, sy = x;
                    break;
                case Orientation::turned_right:
                    // For a stored 4x3 picture the output is 3x4: its top left pixel (0, 0) comes
                    // from sx = 0, sy = 2, the stored bottom left, and its top right (2, 0) from
                    // the stored (0, 0).
                    sx = y, sy = h - 1 - x;
                    break;
                case Orientation::transverse:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case Orientation::turned_left:
                    sx = w - 1 - y, sy = x;
                    break;
            }
            std::memcpy(&out[3 * (y * out_w + x)], &picture.rgb[3 * (sy * w + sx)], 3);
        }
    picture.rgb = std::move(out);
    picture.width = static_cast<int>(out_w);
    picture.height = static_cast<int>(out_h);
}
