/*
 * Makes JPEG, GIF and animated PNG pictures in memory for tests, and writes some of them to disk.
 * Ordinary pictures go through TurboJPEG, giflib or libpng. Unusual ones come either from patching
 * an encoder's output, as with a false frame size or an added APP1 segment, or from laying down
 * the format byte by byte. The animated PNG path mixes both: libpng compresses each frame alone,
 * then the compressed data is lifted out and wrapped in new chunks with fresh checksums.
 */
#include "picture_fixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// Output callback for giflib: UserData is the vector given to EGifOpen, and returning the full
// length reports the write as complete.
int write_to_vector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

std::vector<uint8_t> jpeg_bytes(const std::vector<uint8_t>& rgb, int width, int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means packed rows, so rgb must hold width * height * 3 bytes. 4:4:4 sampling
    // keeps colour at full resolution, so sharp colour edges are not smeared by subsampling.
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95,
                    0) != 0)
        throw std::runtime_error("cannot make a JPEG");
    // TurboJPEG allocated the buffer, so it is copied out and released with tjFree.
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

std::vector<uint8_t> progressive_jpeg_claiming(int width, int height) {
    // Only 16 x 16 grey pixels are coded, so the file stays tiny whatever size it claims.
    const std::vector<uint8_t> rgb(16 * 16 * 3, 128);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), 16, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90,
                    TJFLAG_PROGRESSIVE) != 0)
        throw std::runtime_error("cannot make a progressive JPEG");
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    // Looks for the SOF2 marker, FF C2. After it come two length bytes and one precision byte, so
    // height is at offset 5 and width at 7, high byte first: a height of 40000 becomes 9C 40.
    // Sizes above 65535 do not fit. The loop bound keeps the last write, at offset 8, inside the
    // vector.
    for (size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC2) {
            bytes[at + 5] = uint8_t(height >> 8);
            bytes[at + 6] = uint8_t(height);
            bytes[at + 7] = uint8_t(width >> 8);
            bytes[at + 8] = uint8_t(width);
            return bytes;
        }
    }
    throw std::runtime_error("no progressive frame header");
}

void write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    const std::vector<uint8_t> bytes = jpeg_bytes(rgb, width, height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> exif_block(int orientation, bool big_endian) {
    // Built apart from the "Exif" prefix because TIFF offsets count from the byte order mark, not
    // from the start of the payload.
    std::vector<uint8_t> tiff;
    auto put16 = [&](unsigned v) {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        tiff.insert(tiff.end(), big_endian ? std::initializer_list<uint8_t>{hi, lo}
                                           : std::initializer_list<uint8_t>{lo, hi});
    };
    // The half that goes first depends on the byte order: 8 becomes 00 00 00 08 or 08 00 00 00.
    auto put32 = [&](uint32_t v) {
        put16(big_endian ? v >> 16 : v & 0xFFFF);
        put16(big_endian ? v & 0xFFFF : v >> 16);
    };
    const char* order = big_endian ? "MM" : "II";
    tiff.insert(tiff.end(), order, order + 2);
    put16(42);
    put32(8);  // IFD0 right after the header
    put16(2);  // entries: a resolution unit first, then the orientation
    // An entry is tag, type 3 (a 16-bit value), count 1 and a four-byte value field. A short value
    // sits at the front of that field in both byte orders, so the padding zero follows it.
    put16(0x0128), put16(3), put32(1), put16(2), put16(0);
    put16(0x0112), put16(3), put32(1), put16(static_cast<unsigned>(orientation)), put16(0);
    put32(0);  // no next IFD
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return block;
}

std::vector<uint8_t> with_app1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& payload) {
    // The segment length counts its own two bytes but not the marker: the 44 bytes of exif_block
    // give 46, or 00 2E. It has 16 bits, so the payload may be at most 65533 bytes.
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

void write_gif(const std::string& path, int width, int height, const std::vector<uint8_t>& palette,
               const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, write_to_vector, &error);
    GifColorType colours[256];
    // Reads 768 palette bytes, so a shorter palette must be padded by the caller.
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Selects GIF89a, which graphics control extensions need. It has to come before the screen
    // descriptor, as giflib writes the version header there.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock control{f.disposal, false, f.delay_hundredths, f.transparent};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the image that follows, so it must precede the
        // image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        for (int y = 0; y < f.height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(&f.indices[size_t(y) * f.width]), f.width);
    }
    // Closing writes the trailer and frees gif, so bytes is complete only after this call. The
    // colour map made above is still ours to free.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("cannot make a GIF");
    GifFreeMapObject(map);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> gif_by_hand(int width, int height, const std::vector<uint8_t>& palette,
                                 const std::vector<RawGifFrame>& frames, bool trailer, int loops) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(width);
    put16(height);
    // 0xF7 sets the global table flag and a size field of 7, meaning 2^(7+1) = 256 entries, so a
    // palette that is not empty must be exactly 768 bytes.
    out.push_back(palette.empty() ? 0x00 : 0xF7);  // a table of 256 entries, or none
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), palette.begin(), palette.end());
    if (loops >= 0) {
        const char* app = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), app, app + 11);
        // A sub-block of three bytes: the id 1 and the loop count, low byte first. The final 0
        // ends the extension.
        out.insert(out.end(),
                   {3, 1, static_cast<uint8_t>(loops), static_cast<uint8_t>(loops >> 8), 0});
    }
    for (const RawGifFrame& f : frames) {
        // Disposal starts at bit 2 and bit 0 says whether the transparent index counts: disposal 2
        // with a transparent index gives 2 << 2 | 1 = 9.
        out.insert(
            out.end(),
            {0x21, 0xF9, 4, static_cast<uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0))});
        put16(f.delay_hundredths);
        out.push_back(static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0));
        out.push_back(0);
        out.push_back(0x2C);
        put16(f.left);
        put16(f.top);
        put16(f.width);
        put16(f.height);
        out.push_back(f.interlaced ? 0x40 : 0);
        std::vector<uint8_t> stored = f.indices;
        if (f.interlaced) {
            // Every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
            stored.clear();
            // Ten rows are stored as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Whole rows are copied, so an
            // interlaced frame must have all its indices; only a plain one may be short.
            for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < f.height; y += step)
                    stored.insert(stored.end(), f.indices.begin() + long(y) * f.width,
                                  f.indices.begin() + long(y + 1) * f.width);
        }
        out.push_back(static_cast<uint8_t>(f.min_code));
        // Literal codes only, with the code width growing as a decoder's table does.
        std::vector<uint8_t> codes;
        uint32_t buffer = 0;
        int held = 0;
        // Packs codes from the lowest bit up, as GIF requires. At most 7 bits are left over
        // between calls, so a 12-bit code fits the buffer easily.
        auto emit = [&](int code, int bits) {
            buffer |= static_cast<uint32_t>(code) << held;
            held += bits;
            while (held >= 8) {
                codes.push_back(static_cast<uint8_t>(buffer));
                buffer >>= 8;
                held -= 8;
            }
        };
        // With min_code 8, clear is 256, the end code is 257, the first free table entry is 258
        // and codes start at 9 bits. Indices must be below clear to be read as literals.
        const int clear = 1 << f.min_code;
        int bits = f.min_code + 1, next = clear + 2;
        bool first = true;
        emit(clear, bits);
        for (uint8_t index : stored) {
            // Starts the table afresh before it reaches the 4096 entries that 12-bit codes can
            // address. The clear code itself still goes out at the old width.
            if (next >= 4000) {
                emit(clear, bits);
                bits = f.min_code + 1;
                next = clear + 2;
                first = true;
            }
            emit(index, bits);
            // A decoder adds a table entry for each code except the first after a clear, even
            // though those entries are never used here, so the width must keep step. With min_code
            // 8, next goes from 258 to 512 at the 255th literal, and the 256th is written with 10
            // bits.
            if (!first && ++next == (1 << bits) && bits < 12) ++bits;
            first = false;
        }
        // A frame with too few pixels gets no end code, so its data simply stop.
        if (f.indices.size() == size_t(f.width) * size_t(f.height)) emit(clear + 1, bits);
        if (held > 0) codes.push_back(static_cast<uint8_t>(buffer));
        // Image data are cut into sub-blocks with a one-byte length: 600 bytes become 255, 255 and
        // 90. The zero length written after the loop ends them.
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), codes.begin() + static_cast<long>(at),
                       codes.begin() + static_cast<long>(at + n));
        }
        out.push_back(0);
    }
    if (trailer) out.push_back(0x3B);
    return out;
}

std::vector<uint8_t> cmyk_jpeg_bytes(const std::vector<uint8_t>& cmyk, int width, int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Each packed row is width * 4 bytes here. The samples are passed on as given, so any
    // inversion of the inks is up to the caller.
    if (tjCompress2(handle, cmyk.data(), width, 0, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95,
                    0) != 0)
        throw std::runtime_error("cannot make a CMYK JPEG");
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here. The type
    // makes that range non-empty even for a chunk without data, such as IEND.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out,
             static_cast<uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

// The zlib data of the RGBA picture as a PNG's IDAT chunks hold them.
std::vector<uint8_t> idat_of(const std::vector<uint8_t>& rgba, int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // Must agree with the 8-bit RGBA that apng_bytes declares in IHDR, since that one header
    // governs the data of every frame.
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size; the second call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error("cannot make a PNG");
    std::vector<uint8_t> data;
    // Walks the chunks after the 8-byte signature. Each takes 12 bytes (length, type, checksum)
    // besides its data. One zlib stream may be split over several IDAT chunks, so their data are
    // joined in order.
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 |
                                uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            data.insert(data.end(), png.begin() + static_cast<long>(at + 8),
                        png.begin() + static_cast<long>(at + 8 + length));
        at += 12 + length;
    }
    return data;
}

}  // namespace

std::vector<uint8_t> apng_bytes(int width, int height, const std::vector<ApngFrame>& frames) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    put_chunk(out, "IHDR", ihdr);
    std::vector<uint8_t> actl;
    put_be32(actl, static_cast<uint32_t>(frames.size()));
    // A play count of 0 repeats the animation for ever.
    put_be32(actl, 0);
    put_chunk(out, "acTL", actl);
    // fcTL and fdAT chunks share one running number, while IDAT has none: three frames give fcTL
    // 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    uint32_t sequence = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        const ApngFrame& f = frames[n];
        std::vector<uint8_t> fctl;
        put_be32(fctl, sequence++);
        put_be32(fctl, static_cast<uint32_t>(f.width));
        put_be32(fctl, static_cast<uint32_t>(f.height));
        put_be32(fctl, static_cast<uint32_t>(f.left));
        put_be32(fctl, static_cast<uint32_t>(f.top));
        // The delay is a fraction whose denominator 0x03E8 is 1000, so the numerator is in
        // milliseconds and can be at most 65535.
        fctl.insert(fctl.end(),
                    {static_cast<uint8_t>(f.delay_ms >> 8), static_cast<uint8_t>(f.delay_ms), 0x03,
                     0xE8, static_cast<uint8_t>(f.dispose), static_cast<uint8_t>(f.blend)});
        put_chunk(out, "fcTL", fctl);
        const std::vector<uint8_t> data = idat_of(f.rgba, f.width, f.height);
        // The first frame is also the plain PNG image, decoded with the size in IHDR, so it must
        // cover the whole canvas.
        if (n == 0) {
            put_chunk(out, "IDAT", data);
        } else {
            std::vector<uint8_t> fdat;
            put_be32(fdat, sequence++);
            fdat.insert(fdat.end(), data.begin(), data.end());
            put_chunk(out, "fdAT", fdat);
        }
    }
    put_chunk(out, "IEND", {});
    return out;
}
