// The software road's picture: VGA memory and DAC to 32-bit colours, which rows changed, and
// the crisp scale into a rectangle of any size and pitch.
#include "host_picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using picture::HEIGHT;
using picture::WIDTH;

// Every picture pixel a colour of its own, neighbours far apart in every component.
std::vector<uint32_t> distinct_picture() {
    std::vector<uint32_t> p(WIDTH * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // Neighbours along a row differ by 128 in green and by 200 in blue, so a blend or a
            // shift by one pixel shows. Pixel (1, 0) is red 7, green 128, blue 200, which is
            // 0xFF0780C8.
            const uint32_t r = (x * 7) & 0xFF, g = (y * 11 + (x & 1) * 128) & 0xFF,
                           b = ((x + y) & 1) * 200 + (y & 7);
            p[y * WIDTH + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return p;
}

// A target picture whose rows may be longer than the visible width, as in a locked texture. The
// 0xAB fill makes a write into the padding visible. With width 853 and padding 13 the pitch is 866
// * 4 = 3464 bytes.
struct Output {
    int width, height;
    ptrdiff_t pitch;  // bytes
    // Must stay declared after pitch: members are initialised in declaration order, and this size
    // is computed from pitch.
    std::vector<uint8_t> bytes;
    Output(int w, int h, int padding = 0)
        : width(w), height(h), pitch((w + padding) * 4), bytes(pitch * h, 0xAB) {}
    uint32_t at(int x, int y) const {
        uint32_t v;
        // Copying the four bytes avoids reading a byte buffer through a pointer of another type.
        std::memcpy(&v, bytes.data() + y * pitch + x * 4, 4);
        return v;
    }
};

// Builds a new scaler for each call, so the result owes nothing to earlier pictures and can serve
// as the reference for partial updates. The size has to be set before scaling.
Output scaled(const std::vector<uint32_t>& pic, int w, int h, int padding = 0) {
    Output out(w, h, padding);
    picture::PictureScaler s;
    s.resize(w, h);
    s.scale_all(pic.data(), out.bytes.data(), out.pitch);
    return out;
}

// Tests all four bytes separately, alpha included, with both ends allowed. Either colour may hold
// the larger value in a given byte, hence the min and max.
bool between(uint32_t v, uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (v >> shift) & 0xFF,
                       lo = std::min((a >> shift) & 0xFF, (b >> shift) & 0xFF),
                       hi = std::max((a >> shift) & 0xFF, (b >> shift) & 0xFF);
        if (c < lo || c > hi) return false;
    }
    return true;
}

// Which picture pixel along one axis covers output pixel i, as a screenshot is sampled.
int covering(int i, int picture_size, int output_size) {
    // Uses the centre of the output pixel. For i = 3 with 320 picture pixels on 640, 3.5 * 320 /
    // 640 = 1.75, so picture pixel 1. The result stays below picture_size for any i below
    // output_size.
    return static_cast<int>((i + 0.5) * picture_size / output_size);
}

TEST(PictureScaler, TheMiddleOfEveryPicturePixelKeepsItsColour) {
    const auto pic = distinct_picture();
    // Whole multiples, the 4:3 places of common screens, odd sizes.
    for (auto [w, h] :
         {std::pair{640, 400}, std::pair{1440, 1080}, std::pair{2880, 2160}, std::pair{1024, 768},
          std::pair{853, 640}, std::pair{1707, 1280}, std::pair{641, 401}, std::pair{1600, 1200}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Output out = scaled(pic, w, h);
        int wrong = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                // The reverse of covering: the output pixel that holds the picture pixel's centre.
                // For x = 0 and w = 853 this is 1.33, so column 1. All sizes in the list are at
                // least twice the picture, which leaves room for an unblended centre.
                const int ox = static_cast<int>((x + 0.5) * w / WIDTH);
                const int oy = static_cast<int>((y + 0.5) * h / HEIGHT);
                // Counting the mismatches gives one failure per size instead of one for each
                // pixel.
                wrong += out.at(ox, oy) != pic[y * WIDTH + x];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Crisp, along either axis: an output pixel is a picture pixel's colour or, where two picture
// pixels meet, a colour between them; from twice the picture's size on, such a blend is a
// single pixel wide and every picture pixel shows whole somewhere.
TEST(PictureScaler, EdgesAreAtMostOnePixelOfBlendBetweenNeighbours) {
    for (bool across : {true, false}) {
        const int n = across ? WIDTH : HEIGHT;
        // Colours that change along one axis only, far apart in every component.
        std::vector<uint32_t> pic(WIDTH * HEIGHT);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                // Green flips between 0 and 255 at each step, so a real mix of two neighbours has
                // a green that neither of them has and cannot pass for a whole pixel.
                const uint32_t i = across ? x : y;
                pic[y * WIDTH + x] =
                    0xFF000000u | ((i * 97) & 0xFF) << 16 | (i & 1) * 0xFF00 | ((255 - i) & 0xFF);
            }
        }
        const auto colour = [&](int i) { return pic[across ? i : i * WIDTH]; };
        for (int m : {n, n + 1, n * 3 / 2, 2 * n, 2 * n + 7, 1440, 2160, 2880}) {
            SCOPED_TRACE((across ? "across " : "down ") + std::to_string(m));
            // The other axis gets 7 pixels, since the colours do not vary along it, and the
            // samples are taken from its middle, at 3.
            const Output out = scaled(pic, across ? m : 7, across ? 7 : m);
            std::vector<bool> shown(n, false);
            bool blended_before = false;
            int wrong = 0;
            for (int o = 0; o < m; ++o) {
                const uint32_t v = across ? out.at(o, 3) : out.at(3, o);
                const int i = covering(o, n, m);
                bool blended = true;
                // The neighbours count too, because near a boundary the scaler may settle on the
                // pixel next to the one that covering names. The limits keep j inside the picture
                // at both ends.
                for (int j = std::max(i - 1, 0); j <= std::min(i + 1, n - 1); ++j) {
                    if (v == colour(j)) {
                        shown[j] = true;
                        blended = false;
                    }
                }
                if (blended) {
                    // The index tests come first so that colour is never asked for -1 or n. A
                    // blend must lie between the covering pixel and one of its neighbours; a
                    // colour from farther away counts as wrong.
                    const bool within = (i > 0 && between(v, colour(i - 1), colour(i))) ||
                                        (i + 1 < n && between(v, colour(i), colour(i + 1)));
                    // Below twice the picture's size an enlargement cannot stay this crisp.
                    wrong += !within || (blended_before && m >= 2 * n);
                }
                blended_before = blended;
            }
            EXPECT_EQ(wrong, 0);
            // At smaller sizes a picture pixel may appear only in blends, so the demand that each
            // one shows whole starts at twice the size.
            if (m >= 2 * n) {
                EXPECT_EQ(std::count(shown.begin(), shown.end(), false), 0);
            }
        }
    }
}

TEST(PictureScaler, OnlyRowsThatShowChangedPictureRowsAreWrittenAndTheyMatchAFullScale) {
    auto pic = distinct_picture();
    for (auto [w, h, padding] : {std::tuple{1440, 1080, 0}, std::tuple{853, 640, 13}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        picture::PictureScaler s;
        s.resize(w, h);
        Output out(w, h, padding);
        // A full scale fills the output first, because the partial one below leaves the other rows
        // as they are. It also lets the second size start from the picture that the first one has
        // altered.
        s.scale_all(pic.data(), out.bytes.data(), out.pitch);

        std::array<bool, HEIGHT> changed{};
        // The picture's first and last rows and an adjacent pair, whose output rows can share a
        // blend.
        for (int y : {0, 57, 58, 199}) {
            changed[y] = true;
            // Inverting a component always changes it, whatever its value, so these rows are
            // certain to differ. Alpha stays.
            for (int x = 0; x < WIDTH; ++x) pic[y * WIDTH + x] ^= 0x00FFFFFFu;
        }
        const Output before = out;
        const picture::RowSpan span = s.scale(pic.data(), changed, out.bytes.data(), out.pitch);
        const Output fresh = scaled(pic, w, h, padding);
        // Finds stale rows as well as wrong ones: an output row that blends a changed picture row
        // with an unchanged one must have been redone.
        EXPECT_EQ(out.bytes, fresh.bytes);  // padding untouched in both
        // The span runs from the first row that differs to the last.
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y) {
            // Compares whole rows with their padding. The span gives just the outer limits: with
            // rows 0 and 199 both changed it reaches from top to bottom, so the check of the rows
            // between is the byte comparison above.
            if (std::memcmp(before.bytes.data() + y * out.pitch, out.bytes.data() + y * out.pitch,
                            out.pitch) != 0) {
                if (first < 0) first = y;
                last = y;
            }
        }
        EXPECT_EQ(span.first, first);
        EXPECT_EQ(span.end, last + 1);

        // Nothing changed: nothing written.
        const picture::RowSpan none =
            s.scale(pic.data(), std::array<bool, HEIGHT>{}, out.bytes.data(), out.pitch);
        EXPECT_TRUE(none.empty());
    }
}

TEST(PictureScaler, AResizeRedoesEveryRowWhatEverIsMarkedChanged) {
    const auto pic = distinct_picture();
    picture::PictureScaler s;
    s.resize(640, 480);
    Output small(640, 480);
    s.scale_all(pic.data(), small.bytes.data(), small.pitch);
    s.resize(1024, 768);
    Output large(1024, 768);
    // No row is marked, yet the new target holds nothing of the picture, so the resize itself has
    // to force a full pass.
    const picture::RowSpan span =
        s.scale(pic.data(), std::array<bool, HEIGHT>{}, large.bytes.data(), large.pitch);
    EXPECT_EQ(span.first, 0);
    EXPECT_EQ(span.end, 768);
    EXPECT_EQ(large.bytes, scaled(pic, 1024, 768).bytes);
}

TEST(PictureColours, DacValuesWidenSoThat63IsFullBrightness) {
    uint8_t dac[768] = {};
    // The pairs agree with v * 4 + v / 16: 16 gives 64 + 1 = 65 and 63 gives 252 + 3 = 255.
    // Multiplying by 4 alone would stop at 252.
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {
        {0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
    for (size_t i = 0; i < cases.size(); ++i) {
        dac[3 * i] = cases[i].first;
        dac[3 * i + 1] = cases[i].first;
        dac[3 * i + 2] = static_cast<uint8_t>(cases[i].first | 0xC0);  // only six bits count
    }
    uint32_t argb[256], abgr[256];
    picture::dac_palette(dac, {}, argb);
    // The three numbers are the bit positions of red, green and blue. The greys above look the
    // same in either order, so the pure red entry further down is what tells the two layouts
    // apart.
    picture::dac_palette(dac, {0, 8, 16}, abgr);
    for (size_t i = 0; i < cases.size(); ++i) {
        const uint32_t v = cases[i].second;
        EXPECT_EQ(argb[i], 0xFF000000u | v << 16 | v << 8 | v) << int(cases[i].first);
        EXPECT_EQ(abgr[i], 0xFF000000u | v << 16 | v << 8 | v) << int(cases[i].first);
    }
    dac[0] = 63;  // red only
    picture::dac_palette(dac, {}, argb);
    picture::dac_palette(dac, {0, 8, 16}, abgr);
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    EXPECT_EQ(abgr[0], 0xFF0000FFu);
}

TEST(PictureColours, ARowChangesWithItsBytesOrAColourItUses) {
    std::vector<uint8_t> pixels(WIDTH * HEIGHT, 1);
    pixels[3 * WIDTH + 10] = 9;  // colour 9 only in rows 3 and 150
    pixels[150 * WIDTH + 319] = 9;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i;
    picture::PictureColours colours;

    // Lists the rows marked by the latest update, the same kind of marks that PictureScaler::scale
    // takes.
    auto rows = [&] {
        std::vector<int> r;
        for (int y = 0; y < HEIGHT; ++y) {
            if (colours.changed()[y]) r.push_back(y);
        }
        return r;
    };
    // The first update has nothing to compare with, so it reports every row.
    picture::RowSpan span = colours.update(pixels.data(), palette);
    EXPECT_EQ(span.first, 0);
    EXPECT_EQ(span.end, HEIGHT);
    EXPECT_EQ(colours.pixels()[3 * WIDTH + 10], 0xFF000009u);
    EXPECT_EQ(colours.pixels()[3 * WIDTH + 11], 0xFF000001u);

    span = colours.update(pixels.data(), palette);
    EXPECT_TRUE(span.empty());
    EXPECT_TRUE(rows().empty());

    pixels[77 * WIDTH] = 2;
    span = colours.update(pixels.data(), palette);
    EXPECT_EQ(rows(), std::vector<int>{77});
    EXPECT_EQ(span.first, 77);
    EXPECT_EQ(span.end, 78);
    EXPECT_EQ(colours.pixels()[77 * WIDTH], 0xFF000002u);

    // No pixel byte changes here. Rows 3 and 150 are marked because they use colour 9, and the
    // span 3 to 151 also encloses unmarked rows, so a caller needs the marks to skip those.
    palette[9] = 0xFF123456u;
    span = colours.update(pixels.data(), palette);
    EXPECT_EQ(rows(), (std::vector<int>{3, 150}));
    EXPECT_EQ(span.first, 3);
    EXPECT_EQ(span.end, 151);
    EXPECT_EQ(colours.pixels()[150 * WIDTH + 319], 0xFF123456u);

    palette[200] = 0;  // used nowhere
    EXPECT_TRUE(colours.update(pixels.data(), palette).empty());

    // Forgets what was converted before, so the same pixels and palette count as new once more.
    colours.invalidate();
    EXPECT_EQ(colours.update(pixels.data(), palette).end, HEIGHT);
}

}  // namespace

TEST(PicturePlace, TheLargest4By3RectangleCentredWithItsSidesRounded) {
    struct Case {
        int width, height;
        picture::Place place;
    };
    // The tighter side sets the scale and the rest is halved for the offset. In 1920 by 1080 the
    // height gives 1080 * 4 / 3 = 1440, leaving 480 and so x = 240. An odd remainder rounds down:
    // 134 - 133 leaves 1 and x = 0.
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
        {1024, 768, {0, 0, 1024, 768}},      // exactly 4:3
        {800, 700, {0, 50, 800, 600}},       // tall: bars above and below
        {1366, 768, {171, 0, 1024, 768}},
        {1000, 1000, {0, 125, 1000, 750}},
        {101, 100, {0, 12, 101, 76}},  // 75.75 rounds to 76
        {100, 101, {0, 13, 100, 75}},
        {134, 100, {0, 0, 133, 100}},  // 133.33 rounds to 133
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const picture::Place p = picture::place_in(c.width, c.height);
        // Comparing vectors makes a failure print all four numbers of both places.
        EXPECT_EQ(std::vector<int>({p.x, p.y, p.width, p.height}),
                  std::vector<int>({c.place.x, c.place.y, c.place.width, c.place.height}))
            << c.width << "x" << c.height;
    }
}
