// JPEG files whose Exif block says how they are to be seen come out turned and mirrored that
// way; a block that cannot be read leaves the picture as it is stored.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "fli_check.h"
#include "picture_fixtures.h"
#include "read/exif_orientation.h"
#include "read/jpeg_reader.h"
#include "read/source_picture.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// 64x48, a colour to each quarter: red, green above; blue, white below.
std::vector<uint8_t> quarters() {
    std::vector<uint8_t> rgb(3 * 64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgb[3 * (y * 64 + x)];
            const bool right = x >= 32, below = y >= 24;
            p[0] = (!right && !below) || (right && below) ? 255 : 0;
            p[1] = (right && !below) || (right && below) ? 255 : 0;
            p[2] = below ? 255 : 0;
        }
    return rgb;
}

SourcePicture decode(const std::vector<uint8_t>& jpeg) {
    SourcePicture out;
    decode_jpeg(jpeg.data(), jpeg.size(), [&](SourcePicture&& p) { out = std::move(p); });
    return out;
}

// 'r', 'g', 'b' or 'w' for the pixel a little way in from a corner.
char corner(const SourcePicture& p, bool right, bool below) {
    const int x = right ? p.width - 4 : 3;
    const int y = below ? p.height - 4 : 3;
    const uint8_t* c = &p.rgb[3 * (size_t(y) * p.width + x)];
    const bool r = c[0] > 128, g = c[1] > 128, b = c[2] > 128;
    if (r && g && b) return 'w';
    if (r && !g && !b) return 'r';
    if (g && !r && !b) return 'g';
    if (b && !r && !g) return 'b';
    return '?';
}

std::string corners(const SourcePicture& p) {
    return {corner(p, false, false), corner(p, true, false), corner(p, false, true),
            corner(p, true, true)};
}

}  // namespace

TEST(JpegOrientation, EachOfTheEightIsTurnedTheWayItIsMeantToBeSeen) {
    struct Case {
        int orientation;
        int width, height;
        const char* corners;  // top left, top right, bottom left, bottom right
    };
    const Case cases[] = {
        {1, 64, 48, "rgbw"}, {2, 64, 48, "grwb"}, {3, 64, 48, "wbgr"}, {4, 64, 48, "bwrg"},
        {5, 48, 64, "rbgw"}, {6, 48, 64, "brwg"}, {7, 48, 64, "wgbr"}, {8, 48, 64, "gwrb"},
    };
    const std::vector<uint8_t> plain = jpeg_bytes(quarters(), 64, 48);
    for (const Case& c : cases)
        for (const bool big_endian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation) +
                         (big_endian ? ", big-endian" : ", little-endian"));
            const SourcePicture p = decode(with_app1(plain, exif_block(c.orientation, big_endian)));
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
            EXPECT_EQ(corners(p), c.corners);
        }
}

TEST(JpegOrientation, ABlockThatCannotBeReadLeavesThePictureAsStored) {
    const std::vector<uint8_t> plain = jpeg_bytes(quarters(), 64, 48);
    const std::vector<uint8_t> turned = exif_block(6, false);
    auto cut = [&](size_t keep) {
        return std::vector<uint8_t>(turned.begin(), turned.begin() + keep);
    };
    std::vector<uint8_t> beyond_range = exif_block(9, false);
    std::vector<uint8_t> far_ifd = turned;
    far_ifd[10] = 0xF0;  // IFD0's offset past the block
    std::vector<uint8_t> not_exif = turned;
    not_exif[0] = 'X';
    std::vector<uint8_t> long_type = turned;
    long_type[6 + 8 + 2 + 12 + 2] = 4;  // the orientation given as a LONG
    const struct {
        const char* name;
        std::vector<uint8_t> jpeg;
    } cases[] = {
        {"no Exif block", plain},
        {"cut inside the orientation entry", with_app1(plain, cut(6 + 8 + 2 + 12 + 9))},
        {"cut inside the header", with_app1(plain, cut(6 + 5))},
        {"a value past 8", with_app1(plain, beyond_range)},
        {"IFD0 past the block", with_app1(plain, far_ifd)},
        {"an APP1 block that is not Exif", with_app1(plain, not_exif)},
        {"the orientation not a SHORT", with_app1(plain, long_type)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SourcePicture p = decode(c.jpeg);
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(corners(p), "rgbw");
    }
}

TEST(JpegOrientation, MakeFitsAPhotoStoredOnItsSideStandingUp) {
    // Stored 64x48, to be seen 48x64: on the screen 180 pixels wide (3:4 on a 4:3 display),
    // with bars beside, blue at its top left and green at its bottom right.
    testing_pc::TempDir dir;
    const std::string path = dir.path() + "/photo.jpg";
    const std::vector<uint8_t> jpeg =
        with_app1(jpeg_bytes(quarters(), 64, 48), exif_block(6, true));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    const ToolRun run = run_flitool({"make", dir.path() + "/out.fli", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedFli fli = check_fli_file(dir.path() + "/out.fli");
    ASSERT_FALSE(fli.decoded.empty());
    const Picture& p = fli.decoded[0];
    auto colour = [&](int x, int y) {
        const uint8_t* c = &p.palette[3 * p.pixels[y * 320 + x]];
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(colour(60, 100), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(colour(259, 100), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(colour(80, 10), (std::array<int, 3>{0, 0, 63}));
    EXPECT_EQ(colour(240, 190), (std::array<int, 3>{0, 63, 0}));
}
