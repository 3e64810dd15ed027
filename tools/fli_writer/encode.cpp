#include "encode.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "fli_writer.h"

namespace fli_writer {
namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr size_t PICTURE_BYTES = WIDTH * HEIGHT;
constexpr size_t PALETTE_BYTES = 768;
constexpr int MAX_PACKETS = 255;

void check_picture(std::span<const uint8_t> picture, const char* what) {
    if (picture.size() != PICTURE_BYTES)
        throw std::invalid_argument(std::string(what) + " is not 64000 bytes");
}

void check_palette(std::span<const uint8_t> palette, const char* what) {
    if (palette.size() != PALETTE_BYTES)
        throw std::invalid_argument(std::string(what) + " is not 768 bytes");
    if (std::any_of(palette.begin(), palette.end(), [](uint8_t v) { return v > 63; }))
        throw std::invalid_argument(std::string(what) + " holds a value above 63");
}

// Length of the run of equal values in `line` from `x`, up to `limit`.
int run_length(const uint8_t* line, int x, int limit) {
    int n = 1;
    while (n < limit && x + n < WIDTH && line[x + n] == line[x]) ++n;
    return n;
}

// One line's packets, chosen by the fewest bytes, then the fewest packets, then literals
// before runs.
struct Packet {
    int skip;    // LC only
    int length;  // pixels written
    bool run;
};

struct Cost {
    int bytes = std::numeric_limits<int>::max() / 2;
    int packets = 0;
    bool operator<(const Cost& o) const {
        return bytes != o.bytes ? bytes < o.bytes : packets < o.packets;
    }
};

// BRUN: every pixel written; a run (size 1..127) costs 2 bytes, a literal (1..128) 1 + n.
std::vector<Packet> plan_brun_line(const uint8_t* line) {
    std::array<Cost, WIDTH + 1> best;
    std::array<Packet, WIDTH + 1> choice{};
    best[WIDTH] = Cost{0, 0};
    for (int x = WIDTH - 1; x >= 0; --x) {
        for (int n = 1; n <= 128 && x + n <= WIDTH; ++n) {
            const Cost c{best[x + n].bytes + 1 + n, best[x + n].packets + 1};
            if (c < best[x]) best[x] = c, choice[x] = Packet{0, n, false};
        }
        const int run = run_length(line, x, 127);
        for (int n = 1; n <= run; ++n) {
            const Cost c{best[x + n].bytes + 2, best[x + n].packets + 1};
            if (c < best[x]) best[x] = c, choice[x] = Packet{0, n, true};
        }
    }
    std::vector<Packet> packets;
    for (int x = 0; x < WIDTH; x += choice[x].length) packets.push_back(choice[x]);
    return packets;
}

// LC: only changed pixels need writing; a packet starts at the next changed pixel after a
// skip (a skip above 255 costs an empty packet more). A literal (0..127) costs 2 + n bytes,
// a run (1..128) 3, and a run may cover unchanged pixels that already hold its value.
std::vector<Packet> plan_lc_line(const uint8_t* line, const uint8_t* before) {
    std::array<int, WIDTH + 1> next_change;
    next_change[WIDTH] = WIDTH;
    for (int x = WIDTH - 1; x >= 0; --x)
        next_change[x] = line[x] != before[x] ? x : next_change[x + 1];

    std::array<Cost, WIDTH + 1> best;
    std::array<Packet, WIDTH + 1> choice{};
    for (int p = WIDTH; p >= 0; --p) {
        const int q = next_change[p];
        if (q == WIDTH) {
            best[p] = Cost{0, 0};
            continue;
        }
        const int skip = q - p;
        const int extra = skip > 255 ? (skip - 1) / 255 : 0;  // empty packets to reach q
        for (int n = 1; n <= 127 && q + n <= WIDTH; ++n) {
            const Cost c{best[q + n].bytes + 2 + n + 2 * extra, best[q + n].packets + 1 + extra};
            if (c < best[p]) best[p] = c, choice[p] = Packet{skip, n, false};
        }
        const int run = run_length(line, q, 128);
        for (int n = 1; n <= run; ++n) {
            const Cost c{best[q + n].bytes + 3 + 2 * extra, best[q + n].packets + 1 + extra};
            if (c < best[p]) best[p] = c, choice[p] = Packet{skip, n, true};
        }
    }
    std::vector<Packet> packets;
    for (int p = 0; next_change[p] != WIDTH;) {
        Packet k = choice[p];
        while (k.skip > 255) {
            packets.push_back(Packet{255, 0, false});
            k.skip -= 255;
        }
        packets.push_back(k);
        p = next_change[p] + choice[p].length;
        if (p > WIDTH) break;
    }
    return packets;
}

}  // namespace

Bytes encode_color(std::span<const uint8_t> palette, std::span<const uint8_t> previous) {
    check_palette(palette, "palette");
    if (!previous.empty()) check_palette(previous, "previous palette");
    auto changed = [&](int i) {
        return previous.empty() || !std::equal(palette.begin() + 3 * i, palette.begin() + 3 * i + 3,
                                               previous.begin() + 3 * i);
    };
    // A packet costs 2 bytes and an unchanged colour carried along 3, so every run of
    // changed entries gets a packet of its own.
    Bytes out(2);
    unsigned packets = 0;
    int next = 0;  // the index after the last packet
    for (int i = 0; i < 256;) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 256 && changed(end)) ++end;
        out.push_back(static_cast<uint8_t>(i - next));
        out.push_back(static_cast<uint8_t>(end - i));  // 256 goes out as 0
        out.insert(out.end(), palette.begin() + 3 * i, palette.begin() + 3 * end);
        ++packets;
        next = i = end;
    }
    out[0] = static_cast<uint8_t>(packets);
    out[1] = static_cast<uint8_t>(packets >> 8);
    return out;
}

Bytes encode_lc(std::span<const uint8_t> picture, std::span<const uint8_t> previous) {
    check_picture(picture, "picture");
    check_picture(previous, "previous picture");
    auto line_changed = [&](int y) {
        return !std::equal(picture.begin() + y * WIDTH, picture.begin() + (y + 1) * WIDTH,
                           previous.begin() + y * WIDTH);
    };
    int first = 0;
    while (first < HEIGHT && !line_changed(first)) ++first;
    Bytes out;
    if (first == HEIGHT) {
        put_le16(out, 0);
        put_le16(out, 1);
        out.push_back(0);
        return out;
    }
    int last = HEIGHT - 1;
    while (!line_changed(last)) --last;
    put_le16(out, static_cast<uint16_t>(first));
    put_le16(out, static_cast<uint16_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* line = picture.data() + y * WIDTH;
        const std::vector<Packet> packets = plan_lc_line(line, previous.data() + y * WIDTH);
        if (packets.size() > MAX_PACKETS) throw std::logic_error("LC line needs too many packets");
        out.push_back(static_cast<uint8_t>(packets.size()));
        int x = 0;
        for (const Packet& k : packets) {
            x += k.skip;
            out.push_back(static_cast<uint8_t>(k.skip));
            if (k.run) {
                out.push_back(static_cast<uint8_t>(-k.length));
                out.push_back(line[x]);
            } else {
                out.push_back(static_cast<uint8_t>(k.length));
                out.insert(out.end(), line + x, line + x + k.length);
            }
            x += k.length;
        }
    }
    return out;
}

Bytes encode_brun(std::span<const uint8_t> picture) {
    check_picture(picture, "picture");
    Bytes out;
    for (int y = 0; y < HEIGHT; ++y) {
        const uint8_t* line = picture.data() + y * WIDTH;
        const std::vector<Packet> packets = plan_brun_line(line);
        if (packets.size() > MAX_PACKETS)
            throw std::logic_error("BRUN line needs too many packets");
        out.push_back(static_cast<uint8_t>(packets.size()));
        int x = 0;
        for (const Packet& k : packets) {
            if (k.run) {
                out.push_back(static_cast<uint8_t>(k.length));
                out.push_back(line[x]);
            } else {
                out.push_back(static_cast<uint8_t>(-k.length));
                out.insert(out.end(), line + x, line + x + k.length);
            }
            x += k.length;
        }
    }
    return out;
}

Bytes encode_copy(std::span<const uint8_t> picture) {
    check_picture(picture, "picture");
    return Bytes(picture.begin(), picture.end());
}

}  // namespace fli_writer
