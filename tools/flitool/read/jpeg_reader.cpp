// JPEG through libjpeg-turbo's TurboJPEG interface, which reports errors by return value,
// turned the way its Exif block says it is to be seen. A picture larger than the screen is
// decoded at the smallest of libjpeg-turbo's DCT scales (down to 1/8) that still covers the
// place it fills on the screen, which is both faster and small in memory. Damage that the
// decoder gets past (extraneous bytes, a file cut short) is a warning, not a refusal.
#include "read/jpeg_reader.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>

#include "fit/fit.h"
#include "read/exif_orientation.h"
#include "read/source_picture.h"
#include "tool_error.h"

namespace {

struct Closer {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// One segment of a JPEG file's headers: its marker and the bytes of it that the file holds.
struct JpegSegment {
    uint8_t marker;
    const uint8_t* payload;
    size_t length;
};

// Hands each segment before the first scan to `look`, stray and fill bytes between them
// passed over as the decoder passes them, until `look` says it has found what it wants;
// whether it did.
template <typename Look>
bool find_segment(const uint8_t* data, size_t size, Look look) {
    size_t at = 2;
    while (at + 4 <= size) {
        const uint8_t marker = data[at + 1];
        if (data[at] != 0xFF || marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // the scan starts: no more headers
        const size_t length = size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2) return false;
        const size_t held = std::min(length - 2, size - (at + 4));
        if (look(JpegSegment{marker, data + at + 4, held})) return true;
        at += 2 + length;
    }
    return false;
}

// Whether the file carries Adobe's APP14 segment: Adobe's CMYK JPEGs store their inks
// inverted (255 is no ink), which is what libjpeg writes too.
bool has_adobe_segment(const uint8_t* data, size_t size) {
    return find_segment(data, size, [](const JpegSegment& s) {
        return s.marker == 0xEE && s.length >= 5 && std::memcmp(s.payload, "Adobe", 5) == 0;
    });
}

// The most a progressive JPEG's coefficients may take while it is decoded. A progressive
// file's scans each refine the whole picture, so the decoder holds every coefficient of it at
// its full size, whatever the scale it is decoded at: two bytes a pixel for each component
// at its own sampling. A photo of 16000x16000 in 4:2:0 needs 768 MiB; a file of a few
// hundred bytes can claim 65535x65535 and ask for tens of gigabytes.
constexpr unsigned long long MOST_COEFFICIENT_BYTES = 1ull << 30;

// The bytes a progressive frame's coefficients take: each component's blocks, in whole MCUs,
// of 64 coefficients of two bytes.
unsigned long long coefficient_bytes(const uint8_t* f, unsigned count) {
    const unsigned long long height = unsigned{f[1]} << 8 | f[2];
    const unsigned long long width = unsigned{f[3]} << 8 | f[4];
    const auto sampling = [f](unsigned i, bool vertical) {
        const unsigned byte = f[7 + 3 * i];
        return std::max(1u, vertical ? byte & 15u : byte >> 4);
    };
    unsigned h_most = 1, v_most = 1;
    for (unsigned i = 0; i < count; ++i) {
        h_most = std::max(h_most, sampling(i, false));
        v_most = std::max(v_most, sampling(i, true));
    }
    const unsigned long long mcus_w = (width + 8ull * h_most - 1) / (8ull * h_most);
    const unsigned long long mcus_h = (height + 8ull * v_most - 1) / (8ull * v_most);
    unsigned long long bytes = 0;
    for (unsigned i = 0; i < count; ++i)
        bytes += mcus_w * sampling(i, false) * mcus_h * sampling(i, true) * 128ull;
    return bytes;
}

// The bytes of coefficients a progressive JPEG's decoder holds at once, read from its frame
// header; 0 for a baseline or sequential file (decoded a row of blocks at a time) or where
// there is no frame header to read.
unsigned long long progressive_coefficient_bytes(const uint8_t* data, size_t size) {
    unsigned long long bytes = 0;
    find_segment(data, size, [&bytes](const JpegSegment& s) {
        const uint8_t m = s.marker;
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (!frame) return false;
        const bool progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
        if (progressive && s.length >= 6 && s.length >= 6 + 3 * size_t{s.payload[5]})
            bytes = coefficient_bytes(s.payload, s.payload[5]);
        return true;
    });
    return bytes;
}

// The scale of `tjGetScalingFactors` that makes the stored picture smallest while it is
// still at least `want_w` x `want_h` (never larger than it is).
tjscalingfactor scale_for(int width, int height, long want_w, long want_h) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    long long best_pixels = static_cast<long long>(width) * height;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        const long w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w < std::min<long>(want_w, width) || h < std::min<long>(want_h, height)) continue;
        if (static_cast<long long>(w) * h < best_pixels) {
            best = f;
            best_pixels = static_cast<long long>(w) * h;
        }
    }
    return best;
}

}  // namespace

void decode_jpeg(const uint8_t* data, size_t size, const PictureSink& sink, ReadNotes* notes,
                 const ReadOptions& options) {
    std::unique_ptr<void, Closer> handle(tjInitDecompress());
    if (!handle) throw ToolError("cannot start the JPEG decoder");
    if (size > 0xFFFFFFFFu) throw ToolError("a JPEG file of more than 4 GiB");
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    std::string warning;
    const auto bytes = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle.get(), data, bytes, &width, &height, &subsampling,
                            &colourspace) != 0) {
        if (tjGetErrorCode(handle.get()) == TJERR_FATAL || width <= 0 || height <= 0)
            throw ToolError(std::string("damaged JPEG file (") + tjGetErrorStr2(handle.get()) +
                            "); save it again from the program that made it");
        warning = tjGetErrorStr2(handle.get());
    }
    const Orientation orientation = jpeg_orientation(data, size);
    const bool quarter = orientation >= Orientation::transposed;
    int decode_w = width, decode_h = height;
    if (options.fit) {
        // The place on the screen is that of the picture as it is seen; the scale applies to
        // it as stored.
        const ScreenRect place =
            fit_placement(quarter ? height : width, quarter ? width : height, *options.fit);
        const tjscalingfactor f =
            scale_for(width, height, quarter ? place.h : place.w, quarter ? place.w : place.h);
        decode_w = TJSCALED(width, f);
        decode_h = TJSCALED(height, f);
    }
    check_source_size(decode_w, decode_h, "a JPEG picture");
    const unsigned long long coefficients = progressive_coefficient_bytes(data, size);
    if (coefficients > MOST_COEFFICIENT_BYTES)
        throw ToolError("a progressive JPEG picture of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels, which needs " +
                        std::to_string(coefficients >> 20) +
                        " MiB to decode, more than flitool takes (1024 MiB); save it as a "
                        "baseline JPEG or a PNG, or at a smaller size");
    const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    const size_t channels = cmyk ? 4 : 3;
    const size_t pixels = size_t(decode_w) * size_t(decode_h);
    reserve_decoding(static_cast<long long>(pixels) * (channels + 3) +
                     static_cast<long long>(coefficients));
    std::vector<uint8_t> decoded(channels * pixels);
    // Many scans of nothing are how a small file keeps a decoder busy for minutes.
    if (tjDecompress2(handle.get(), data, bytes, decoded.data(), decode_w, 0, decode_h,
                      cmyk ? TJPF_CMYK : TJPF_RGB, TJFLAG_LIMITSCANS) != 0) {
        if (tjGetErrorCode(handle.get()) == TJERR_FATAL)
            throw ToolError(std::string("damaged JPEG file (") + tjGetErrorStr2(handle.get()) +
                            "); save it again from the program that made it");
        if (warning.empty()) warning = tjGetErrorStr2(handle.get());
    }
    SourcePicture picture;
    picture.width = decode_w;
    picture.height = decode_h;
    if (cmyk) {
        // Without a colour profile to go by, inks over white paper: each of cyan, magenta and
        // yellow takes its part of red, green and blue away, black takes from all three.
        const bool inverted = has_adobe_segment(data, size);
        picture.rgb.resize(3 * pixels);
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* v = &decoded[4 * p];
            const unsigned k = inverted ? v[3] : 255u - v[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned paper = inverted ? v[c] : 255u - v[c];
                picture.rgb[3 * p + size_t(c)] = static_cast<uint8_t>((paper * k + 127) / 255);
            }
        }
    } else {
        picture.rgb = std::move(decoded);
    }
    orient(picture, orientation);
    if (!warning.empty() && notes)
        notes->warnings.push_back(
            warning.find("Premature end") != std::string::npos
                ? "the JPEG file ends before its picture does; the part it holds is used"
                : "damaged JPEG data (" + warning + "), decoded all the same");
    sink(std::move(picture));
}
