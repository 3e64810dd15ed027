// Hand-made BRUN and LC payloads whose 200 lines take runs and literals of every length a
// packet allows (runs 0 to 127 and literals 1 to 128 for BRUN, literals 0 to 127 and runs 1
// to 128 for LC), odd and even, starting at odd and even pixels, with the picture each
// leaves. Four packets a line, so that the bottom lines and the payload's last lines are
// ones that could reach a bound.
#ifndef KARVELO_TESTS_PACKET_LINES_H
#define KARVELO_TESTS_PACKET_LINES_H

#include <cstdint>
#include <vector>

#include "fli.h"

namespace packet_lines {

using Bytes = std::vector<uint8_t>;

struct Lines {
    Bytes payload;
    Bytes picture;  // `start` with the payload's pixels written over it
};

inline uint8_t pixel(int y, int x) {
    return static_cast<uint8_t>(1 + (x * 13 + y * 7) % 251);
}

// BRUN: a run of y % 128, a literal of 128 - y % 128, a run of (37y) % 64, a literal of
// 1 + (53y) % 64.
inline Lines brun(const Bytes& start) {
    Lines l{{}, start};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        l.payload.push_back(4);
        int x = 0;
        const int lengths[4] = {y % 128, 128 - y % 128, (37 * y) % 64, 1 + (53 * y) % 64};
        for (int k = 0; k < 4; ++k) {
            const int n = lengths[k];
            const uint8_t value = pixel(y, 1000 + k);
            if (k % 2 == 0) {
                l.payload.push_back(static_cast<uint8_t>(n));
                l.payload.push_back(value);
            } else {
                l.payload.push_back(static_cast<uint8_t>(0x100 - n));
            }
            for (int i = 0; i < n; ++i, ++x) {
                const uint8_t v = k % 2 == 0 ? value : pixel(y, x);
                if (k % 2 != 0) l.payload.push_back(v);
                l.picture[y * SCREEN_WIDTH + x] = v;
            }
        }
    }
    return l;
}

// LC from line 0: skip y % 2 and a literal of y % 128, skip 3 and a run of 1 + (37y) % 100,
// skip (11y) % 7 and a literal of 1 + (53y) % 64, skip 0 and a literal of 0.
inline Lines lc(const Bytes& start) {
    Lines l{{0, 0, SCREEN_HEIGHT, 0}, start};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        l.payload.push_back(4);
        int x = 0;
        const int skips[4] = {y % 2, 3, (11 * y) % 7, 0};
        const int lengths[4] = {y % 128, 1 + (37 * y) % 100, 1 + (53 * y) % 64, 0};
        for (int k = 0; k < 4; ++k) {
            const int n = lengths[k];
            x += skips[k];
            l.payload.push_back(static_cast<uint8_t>(skips[k]));
            const bool run = k == 1;
            const uint8_t value = pixel(y, 1000 + k);
            if (run) {
                l.payload.push_back(static_cast<uint8_t>(0x100 - n));
                l.payload.push_back(value);
            } else {
                l.payload.push_back(static_cast<uint8_t>(n));
            }
            for (int i = 0; i < n; ++i, ++x) {
                const uint8_t v = run ? value : pixel(y, x);
                if (!run) l.payload.push_back(v);
                l.picture[y * SCREEN_WIDTH + x] = v;
            }
        }
    }
    return l;
}

}  // namespace packet_lines

#endif
