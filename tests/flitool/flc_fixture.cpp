/*
 * Builds FLC files in memory from pictures and palettes. The encoders return bare chunk payloads,
 * and File::bytes() wraps them in chunk, frame and file headers, filling in sizes and offsets once
 * they are known. Both delta encoders leave the packets of a line to changes() and need as before
 * exactly the picture the preceding frame leaves on screen, or the decoded result will be wrong.
 * Numbers are stored low byte first.
 */
#include "flc_fixture.h"

#include <algorithm>

namespace flc_fixture {

namespace {

// Only the low 16 bits are kept: 1234h is written as 34h, 12h.
void le16(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void le32(Bytes& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// Overwrites four bytes that must already exist, for values known only after later data is
// written.
void set32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One packet: the packet count 1, the entries to skip, the number of colours, then the colours. A
// shift of 2 turns 8-bit values into 6-bit ones, 255 into 63.
Bytes colours(const Bytes& palette, int first, int count, int shift) {
    Bytes out;
    le16(out, 1);
    out.push_back(static_cast<uint8_t>(first));
    // A byte cannot hold 256, so the format uses 0 for it.
    out.push_back(static_cast<uint8_t>(count == 256 ? 0 : count));
    for (int i = first; i < first + count; ++i)
        for (int c = 0; c < 3; ++c)
            out.push_back(static_cast<uint8_t>(palette[3 * i + c] >> shift));
    return out;
}

// Packets of one line that change `line` where it differs from `old`, in units of `unit`
// bytes: a column skip (at most 255 bytes), then literals (count > 0) of at most 127 units.
// Returns the packet count.
int changes(Bytes& out, const uint8_t* line, const uint8_t* old, int width, int unit) {
    int packets = 0;
    int x = 0;
    int last = 0;  // where the previous packet ended
    while (x + unit <= width) {
        // Whole units are compared, so with words a change in one byte sends both.
        if (std::equal(line + x, line + x + unit, old + x)) {
            x += unit;
            continue;
        }
        // With 598 bytes to skip, two empty packets take 254 each and the real one the remaining
        // 90. As 254 is even, word packets stay on even columns.
        while (x - last > 254) {  // an empty packet carries a long skip
            out.push_back(254);
            out.push_back(0);
            last += 254;
            ++packets;
        }
        out.push_back(static_cast<uint8_t>(x - last));
        int n = 0;
        // The count is a signed byte in which a negative value means a repeat, hence the limit of
        // 127. A longer change goes on in the next packet with skip 0: 300 bytes become 127, 127
        // and 46.
        while (x + (n + 1) * unit <= width && n < 127 &&
               !std::equal(line + x + n * unit, line + x + (n + 1) * unit, old + x + n * unit))
            ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), line + x, line + x + n * unit);
        x += n * unit;
        last = x;
        ++packets;
    }
    return packets;
}

}  // namespace

Bytes colour_256(const Bytes& palette, int first, int count) {
    return colours(palette, first, count, 0);
}

Bytes colour_64(const Bytes& palette, int first, int count) {
    return colours(palette, first, count, 2);
}

// Here a positive count is a run and a negative one literals, the reverse of the delta packets.
Bytes brun(const Bytes& picture, int width, int height) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        out.push_back(0);  // the packet count, which readers do not need
        const uint8_t* line = &picture[size_t(y) * width];
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < 127 && line[x + run] == line[x]) ++run;
            // Runs of one or two pixels go out as literals.
            if (run > 2) {
                out.push_back(static_cast<uint8_t>(run));
                out.push_back(line[x]);
                x += run;
                continue;
            }
            // Literals take up to 100 pixels without looking for runs among them. A single pixel
            // left at the end of a line is written as FFh and its value.
            int n = std::min(width - x, 100);
            out.push_back(static_cast<uint8_t>(-n));
            out.insert(out.end(), line + x, line + x + n);
            x += n;
        }
    }
    return out;
}

// Lines that are the same at the top and bottom are left out; those in between get a packet count
// of 0. If 120-line pictures differ only in the last 20, the payload starts with 100 and 20. Equal
// pictures give the height and 0.
Bytes byte_delta(const Bytes& picture, const Bytes& before, int width, int height) {
    int first = 0;
    while (first < height &&
           std::equal(&picture[size_t(first) * width], &picture[size_t(first + 1) * width],
                      &before[size_t(first) * width]))
        ++first;
    int end = height;
    while (end > first &&
           std::equal(&picture[size_t(end - 1) * width], &picture[size_t(end) * width],
                      &before[size_t(end - 1) * width]))
        --end;
    Bytes out;
    le16(out, first);
    le16(out, end - first);
    for (int y = first; y < end; ++y) {
        const size_t count_at = out.size();
        out.push_back(0);
        // The right side of an assignment is evaluated first since C++17, so out is indexed only
        // after changes() has made it grow.
        out[count_at] = static_cast<uint8_t>(
            changes(out, &picture[size_t(y) * width], &before[size_t(y) * width], width, 1));
    }
    return out;
}

Bytes word_delta(const Bytes& picture, const Bytes& before, int width, int height) {
    Bytes out;
    le16(out, 0);  // lines, filled in below
    // Counts changed lines only; the skip words do not add to it.
    int lines = 0;
    int skipped = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = &picture[size_t(y) * width];
        const uint8_t* old = &before[size_t(y) * width];
        if (std::equal(line, line + width, old)) {
            ++skipped;
            continue;
        }
        // Two skipped lines give FFFEh. Unchanged lines at the bottom are not written, since no
        // changed line follows them.
        if (skipped > 0) le16(out, 0x10000 - skipped);  // 11 in the top bits: skip lines
        skipped = 0;
        // This word has to come before the packet count. A line where only this pixel changed
        // still gets its count, which is 0.
        if (width % 2 == 1 && line[width - 1] != old[width - 1])
            le16(out, 0x8000 | line[width - 1]);  // 10: the odd last pixel
        const size_t count_at = out.size();
        le16(out, 0);
        const int packets = changes(out, line, old, width - width % 2, 2);
        out[count_at] = static_cast<uint8_t>(packets);
        out[count_at + 1] = static_cast<uint8_t>(packets >> 8);
        ++lines;
    }
    out[0] = static_cast<uint8_t>(lines);
    out[1] = static_cast<uint8_t>(lines >> 8);
    return out;
}

Bytes File::bytes() const {
    Bytes out(128, 0);
    out[4] = 0x12;
    out[5] = 0xAF;
    // The ring frame is not counted, so frames must hold at least one entry or the subtraction
    // wraps.
    out[6] = static_cast<uint8_t>(frames.size() - 1);
    out[7] = static_cast<uint8_t>((frames.size() - 1) >> 8);
    out[8] = static_cast<uint8_t>(width);
    out[9] = static_cast<uint8_t>(width >> 8);
    out[10] = static_cast<uint8_t>(height);
    out[11] = static_cast<uint8_t>(height >> 8);
    out[12] = 8;
    set32(out, 16, ms);
    if (prefix) {
        le32(out, 16);
        le16(out, 0xF100);
        out.insert(out.end(), 10, 0xEE);
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        if (f == 0) set32(out, 80, static_cast<uint32_t>(out.size()));
        // The junk goes in before the offset is taken, so the offset points behind it.
        if (f == 1) {
            out.insert(out.end(), gap, 0x55);
            set32(out, 84, static_cast<uint32_t>(out.size()));
        }
        // The chunks are collected first because the frame header in front of them holds their
        // total size.
        Bytes frame;
        for (const Chunk& c : frames[f]) {
            le32(frame, static_cast<uint32_t>(6 + c.payload.size()));
            le16(frame, c.type);
            frame.insert(frame.end(), c.payload.begin(), c.payload.end());
        }
        le32(out, static_cast<uint32_t>(16 + frame.size()));
        le16(out, 0xF1FA);
        le16(out, static_cast<unsigned>(frames[f].size()));
        // The first two of these zero bytes are the frame's own delay; 0 leaves the speed to the
        // file header.
        out.insert(out.end(), 8, 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    set32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace flc_fixture
