#include "encode.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>

#include "fli_writer.h"
#include "screen.h"

namespace fli_writer {
namespace {

constexpr int WIDTH = SCREEN_WIDTH;
constexpr int HEIGHT = SCREEN_HEIGHT;
constexpr size_t PICTURE_BYTES = SCREEN_BYTES;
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

// The least key among positions y in a window that moves toward the line's start, a new y
// entering at each step: the least bytes, then packets, then the lowest y.
class MinWindow {
  public:
    void clear() { head_ = tail_ = 0; }
    // y is below every y held.
    void push(int y, Cost key) {
        while (tail_ > head_ && !(entries_[tail_ - 1].key < key)) --tail_;
        entries_[tail_++] = {y, key};
    }
    void drop_above(int limit) {
        while (entries_[head_].y > limit) ++head_;
    }
    int y() const { return entries_[head_].y; }
    Cost key() const { return entries_[head_].key; }

  private:
    struct Entry {
        int y;
        Cost key;
    };
    std::array<Entry, WIDTH + 1> entries_;
    int head_ = 0, tail_ = 0;
};

// BRUN: every pixel written; a run (size 1..127) costs 2 bytes, a literal (1..128) 1 + n.
// The best literal from x ends before the y in (x, x + 128] with the least best[y] + y; the
// best run before the y in (x, x + 127] within the run of equal values with the least best[y]:
// each a window that slides one pixel a step, so a line takes time in its width alone.
std::vector<Packet> plan_brun_line(const uint8_t* line) {
    std::array<Cost, WIDTH + 1> best;
    std::array<Packet, WIDTH + 1> choice{};
    best[WIDTH] = Cost{0, 0};
    MinWindow literal, run;
    for (int x = WIDTH - 1; x >= 0; --x) {
        const int y = x + 1;
        literal.push(y, Cost{best[y].bytes + y, best[y].packets});
        literal.drop_above(x + 128);
        if (y == WIDTH || line[y] != line[x]) run.clear();
        run.push(y, best[y]);
        run.drop_above(x + 127);
        best[x] = Cost{literal.key().bytes - x + 1, literal.key().packets + 1};
        choice[x] = Packet{0, literal.y() - x, false};
        const Cost as_run{run.key().bytes + 2, run.key().packets + 1};
        if (as_run < best[x]) best[x] = as_run, choice[x] = Packet{0, run.y() - x, true};
    }
    std::vector<Packet> packets;
    for (int x = 0; x < WIDTH; x += choice[x].length) packets.push_back(choice[x]);
    return packets;
}

// LC: only changed pixels need writing; a packet starts at the next changed pixel after a
// skip (a skip above 255 costs an empty packet more). A literal (0..127) costs 2 + n bytes,
// a run (1..128) 3, and a run may cover unchanged pixels that already hold its value. Every
// position before a changed pixel q continues as q does, so the windows are read at changed
// pixels alone.
std::vector<Packet> plan_lc_line(const uint8_t* line, const uint8_t* before) {
    std::array<int, WIDTH + 1> next_change;
    next_change[WIDTH] = WIDTH;
    for (int x = WIDTH - 1; x >= 0; --x)
        next_change[x] = line[x] != before[x] ? x : next_change[x + 1];

    std::array<Cost, WIDTH + 1> best;
    std::array<Packet, WIDTH + 1> choice{};
    best[WIDTH] = Cost{0, 0};
    MinWindow literal, run;
    for (int p = WIDTH - 1; p >= 0; --p) {
        const int y = p + 1;
        literal.push(y, Cost{best[y].bytes + y, best[y].packets});
        if (y == WIDTH || line[y] != line[p]) run.clear();
        run.push(y, best[y]);
        const int q = next_change[p];
        if (q == WIDTH) {
            best[p] = Cost{0, 0};
            continue;
        }
        if (q == p) {
            literal.drop_above(p + 127);
            run.drop_above(p + 128);
            best[p] = Cost{literal.key().bytes - p + 2, literal.key().packets + 1};
            choice[p] = Packet{0, literal.y() - p, false};
            const Cost as_run{run.key().bytes + 3, run.key().packets + 1};
            if (as_run < best[p]) best[p] = as_run, choice[p] = Packet{0, run.y() - p, true};
            continue;
        }
        const int skip = q - p;
        const int extra = skip > 255 ? (skip - 1) / 255 : 0;  // empty packets to reach q
        best[p] = Cost{best[q].bytes + 2 * extra, best[q].packets + extra};
        choice[p] = Packet{skip, choice[q].length, choice[q].run};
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
