/*
 * Draws one frame of a built-in animation from its number alone: first a palette computed for that
 * frame, then pixels that are indices into it. The sky and ground move by their colours, their
 * pixels staying the same, while the ball and its shadow are redrawn in new places. The palette
 * and drawing functions meet only in the index layout, which both must follow. No state is kept
 * between calls, so frames can be made in any order.
 */
#include "commands/demo_pictures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

// Palette layout.
constexpr int SKY = 1;      // 64 bands, rotated two places a frame
// The sky ends at 1 + 63 = 64, and these stripes end at 72, just before SHADOW; a wider range
// would overwrite its neighbour.
constexpr int GROUND = 65;  // 8 stripes, rotated one place a frame
constexpr int SHADOW = 73;
constexpr int BALL = 80;  // 16 shades, dark to highlight
constexpr int LETTERS = 112;
// The last grey is 240 + 15 = 255, the highest index a byte holds.
constexpr int GREYS = 240;  // 16 greys for the static

constexpr int HORIZON = 140;
constexpr int BALL_RADIUS = 12;

// Frames 60 and 61 are static, 62 is black, 63 to 71 fade the scene back in.
constexpr int STATIC_FIRST = 60;
constexpr int BLACK_FRAME = 62;
constexpr int FADE_FIRST = 63;
constexpr int FADE_LAST = 71;

const char* const WORD[7][7] = {
    {"10001", "10010", "10100", "11000", "10100", "10010", "10001"},  // K
    {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
    {"10001", "10001", "10001", "10001", "10001", "01010", "00100"},  // V
    {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
    {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
    {"01110", "10001", "10001", "10001", "10001", "10001", "01110"},  // O
};

uint8_t level(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 63L));
}

void set(Picture& p, int index, double r, double g, double b, double brightness) {
    p.palette[3 * index] = level(r * brightness);
    p.palette[3 * index + 1] = level(g * brightness);
    p.palette[3 * index + 2] = level(b * brightness);
}

void scene_palette(Picture& p, int t, double brightness) {
    // In frame 1 band 0 takes the colour band 2 had in frame 0, so the colours drift up the screen
    // and repeat after 32 frames.
    for (int j = 0; j < 64; ++j) {
        const double a = 2 * PI * ((j + 2 * t) % 64) / 64;
        set(p, SKY + j, 30 + 26 * std::sin(a), 18 + 14 * std::sin(a + 2.1),
            42 + 20 * std::sin(a + 4.2), brightness);
    }
    for (int j = 0; j < 8; ++j) {
        const bool light = (j + t) % 8 < 4;
        set(p, GROUND + j, light ? 10 : 5, light ? 44 : 28, light ? 10 : 6, brightness);
    }
    set(p, SHADOW, 2, 14, 3, brightness);
    for (int k = 0; k < 16; ++k) {
        const double f = 0.25 + 0.75 * k / 15;
        const double shine = k > 12 ? (k - 12) * 12.0 : 0;
        set(p, BALL + k, 63 * f, 12 * f + shine, 6 * f + shine, brightness);
    }
    const double glow = 0.8 + 0.2 * std::sin(2 * PI * t / 48);
    set(p, LETTERS, 63 * glow, 58 * glow, 36 * glow, brightness);
    for (int k = 0; k < 16; ++k) set(p, GREYS + k, 4 * k, 4 * k, 4 * k, 1);
}

void put(Picture& p, int x, int y, int index) {
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
        p.pixels[y * SCREEN_WIDTH + x] = static_cast<uint8_t>(index);
}

void draw_scene(Picture& p, int t) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        // Integer division makes stripes that widen towards the viewer: row 140 gives 400 / 10 =
        // 40, row 199 gives 400 / 69 = 5. HORIZON must stay above 130, or the divisor reaches
        // zero.
        const int index = y < HORIZON ? SKY + y % 64 : GROUND + (400 / (y - 130)) % 8;
        std::fill_n(p.pixels.begin() + y * SCREEN_WIDTH, SCREEN_WIDTH, index);
    }
    // KARVELO in letters of 4x4 blocks.
    for (int letter = 0; letter < 7; ++letter)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (WORD[letter][row][col] == '1')
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx)
                            put(p, 78 + letter * 24 + col * 4 + dx, 24 + row * 4 + dy, LETTERS);

    // One sweep sideways and three bounces fill DEMO_FRAMES, so the ball ends where it began.
    const double along = 2 * PI * t / DEMO_FRAMES;
    const int cx = static_cast<int>(std::lround(160 + 120 * std::sin(along)));
    const double height = 84 * std::fabs(std::sin(1.5 * along));
    const int cy = static_cast<int>(std::lround(HORIZON + 4 - BALL_RADIUS - height));
    // The shadow's half-width is 14 with the ball down and 5 at the top of a bounce.
    const int shadow = static_cast<int>(std::lround(14 - height / 9));
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -shadow; dx <= shadow; ++dx)
            if (dx * dx * 9 + dy * dy * shadow * shadow <= 9 * shadow * shadow)
                put(p, cx + dx, HORIZON + 6 + dy, SHADOW);
    for (int dy = -BALL_RADIUS; dy <= BALL_RADIUS; ++dy)
        for (int dx = -BALL_RADIUS; dx <= BALL_RADIUS; ++dx) {
            const double r2 = dx * dx + dy * dy;
            if (r2 > BALL_RADIUS * BALL_RADIUS) continue;
            // Lit from the upper left.
            const double nz = std::sqrt(BALL_RADIUS * BALL_RADIUS - r2) / BALL_RADIUS;
            // The centre gives 0.62, shade 9; the lower right turns negative and is clamped to 0.
            const double light = (-0.5 * dx / BALL_RADIUS - 0.6 * dy / BALL_RADIUS + 0.62 * nz);
            const int shade = static_cast<int>(std::clamp(std::lround(light * 15), 0L, 15L));
            put(p, cx + dx, cy + dy, BALL + shade);
        }
}

void draw_static(Picture& p, int t) {
    // The shifts below would keep a zero state at zero forever; t + 1 keeps frame 0 from starting
    // there.
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(t + 1);  // the same every build
    for (uint8_t& pixel : p.pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top four bits pick one of the 16 greys.
        pixel = static_cast<uint8_t>(GREYS + (state >> 28));
    }
}

}  // namespace

Picture demo_picture(int t) {
    Picture p;
    double brightness = 1;
    // Runs from 0.1 in frame 63 to 0.9 in frame 71; frame 72 is back at 1.
    if (t >= FADE_FIRST && t <= FADE_LAST) brightness = (t - FADE_FIRST + 1) / 10.0;
    scene_palette(p, t, brightness);
    if (t == STATIC_FIRST || t == STATIC_FIRST + 1)
        draw_static(p, t);
    else if (t != BLACK_FRAME)
        draw_scene(p, t);
    return p;
}
