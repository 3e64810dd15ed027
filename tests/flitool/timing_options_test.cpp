// make's timing and conveniences: --fps and --delay kept picture by picture, pictures shorter
// than a step merged, --clock nominal, a source that never changes stored as one frame, names
// in the order of their numbers, and - for standard input and output.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cmath>

#include "commands/picture_order.h"
#include "encode/frame_timing.h"
#include "encode/speed.h"
#include "flc_fixture.h"
#include "fli_check.h"
#include "picture_fixtures.h"
#include "png_fixtures.h"
#include "read/flc_reader.h"
#include "run_flitool.h"
#include "temp_file.h"

namespace {

// A GIF of `count` 40x30 pictures, each a colour of its own, all with the GIF's own 0.1 s.
std::vector<uint8_t> distinct_gif(int count) {
    // Picture i uses colour i + 1, so colour 0 stays black and `count` can be at most 255. Red and
    // green repeat every 64 pictures and blue tells the groups apart: picture 70 gets vga(6),
    // vga(57), vga(20).
    std::vector<uint8_t> palette(768, 0);
    std::vector<RawGifFrame> frames;
    for (int i = 0; i < count; ++i) {
        palette[size_t(3 * (i + 1))] = vga(i % 64);
        palette[size_t(3 * (i + 1) + 1)] = vga(63 - i % 64);
        palette[size_t(3 * (i + 1) + 2)] = vga(i / 64 * 20);
        frames.push_back(
            RawGifFrame{0, 0, 40, 30, std::vector<uint8_t>(40 * 30, uint8_t(i + 1)), 10, 8});
    }
    return gif_by_hand(40, 30, palette, frames);
}

// Puts the output path before `args`, so options and sources follow it. Each call with the same
// directory writes the same out.fli; the returned CheckedFli is what keeps an earlier result for
// comparison. A failed run is reported, but does not stop the test here.
CheckedFli made(const testing_pc::TempDir& dir, const std::vector<std::string>& args,
                std::string* err = nullptr) {
    std::vector<std::string> all = {"make", dir.path() + "/out.fli"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolRun run = run_flitool(all);
    EXPECT_EQ(run.status, 0) << run.err;
    if (err) *err = run.err;
    return check_fli_file(dir.path() + "/out.fli");
}

}  // namespace

TEST(TimingOptions, FpsAndDelayKeepEachPictureWithinAStepAndTheLoopWithinOnePercent) {
    struct Case {
        std::vector<std::string> option;
        int pictures;
        double delay_ms;
        double step_ms;
    };
    // Each case lasts one second in all (30 pictures at 30 a second, 25 of 40 ms), so the one
    // percent allowed for the loop is 10 ms, less than a single 13.95 ms step.
    const Case cases[] = {
        {{"--fps", "30"}, 30, 1000.0 / 30, SPEED_STEP_MS},
        {{"--fps", "25"}, 25, 40, SPEED_STEP_MS},
        {{"--fps", "60"}, 60, 1000.0 / 60, SPEED_STEP_MS},
        {{"--delay", "40"}, 25, 40, SPEED_STEP_MS},
        {{"--fps=30", "--clock", "nominal"}, 30, 1000.0 / 30, NOMINAL_STEP_MS},
    };
    testing_pc::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.option));
        // The GIF's own delay is 0.1 s, so the shorter delays expected below can come only from
        // the option.
        write_bytes(dir.path() + "/in.gif", distinct_gif(c.pictures));
        std::vector<std::string> args = c.option;
        args.push_back(dir.path() + "/in.gif");
        const CheckedFli fli = made(dir, args);
        const std::vector<int> frames = picture_frames(fli);
        // A merged picture or a second round would change this count, and entry k would no longer
        // belong to picture k.
        ASSERT_EQ(frames.size(), size_t(c.pictures)) << "one round of the pictures";
        long steps = 0;
        for (size_t k = 0; k < frames.size(); ++k) {
            EXPECT_LE(std::fabs(frames[k] * fli.speed * c.step_ms - c.delay_ms), c.step_ms)
                << "picture " << k + 1 << " of " << frames[k] << " frames at " << fli.speed;
            steps += frames[k];
        }
        const double loop = c.pictures * c.delay_ms;
        // The check on single pictures would let the same rounding through every time: 40 ms shown
        // as 3 steps of 13.95 ms is 41.85 ms. Over 25 pictures that adds up to about 1046 ms,
        // which fails here, so the rounding has to be balanced along the loop.
        EXPECT_NEAR(steps * fli.speed * c.step_ms, loop, 0.01 * loop);
    }
}

TEST(TimingOptions, SpeedWithFpsOrDelayIsRefusedWithAWayOn) {
    testing_pc::TempDir dir;
    write_bytes(dir.path() + "/in.gif", distinct_gif(2));
    // The pairs mix the two spellings, with a space and with an equals sign, and the last one
    // shows that --fps and --delay exclude each other too.
    for (const std::vector<std::string>& both :
         {std::vector<std::string>{"--speed", "2", "--fps", "30"},
          std::vector<std::string>{"--delay=40", "--speed=3"},
          std::vector<std::string>{"--fps", "30", "--delay", "40"}}) {
        std::vector<std::string> args = {"make", dir.path() + "/out.fli"};
        args.insert(args.end(), both.begin(), both.end());
        args.push_back(dir.path() + "/in.gif");
        const ToolRun run = run_flitool(args);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err_lines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("cannot both be given"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("give one of them"), std::string::npos) << run.err;
    }
}

TEST(TimingOptions, PicturesShorterThanAStepAreMergedAndTheLoopKeepsItsLength) {
    // Ten pictures of 11 ms: 110 ms, 7.9 steps.
    const FrameTiming t = timing_for_delays(std::vector<double>(10, 11));
    // A round of 7.9 steps holds at most 8 of the ten; the others are merged in some round.
    EXPECT_GE(t.merged, 2);
    EXPECT_LE(t.merged, 10);
    // `frames` runs through all rounds, ten entries to a round, so the sum is compared with 110 ms
    // times the number of rounds. One round could not pass: 8 steps are about 111.6 ms, 1.6 too
    // many where 1.1 is allowed. Six can: 47 steps are about 655.7 ms against 660.
    long steps = 0;
    for (int n : t.frames) steps += n;
    EXPECT_NEAR(steps * t.speed * SPEED_STEP_MS, 110.0 * t.rounds, 0.01 * 110 * t.rounds);
    for (int r = 0; r < t.rounds; ++r) {  // each round within one step of its 110 ms
        long round = 0;
        // Sums from the very start and not from the start of round r, so an error that grows from
        // round to round is caught as well.
        for (int k = 0; k < 10 * (r + 1); ++k) round += t.frames[size_t(k)];
        EXPECT_NEAR(round * t.speed * SPEED_STEP_MS, 110.0 * (r + 1), SPEED_STEP_MS);
    }

    testing_pc::TempDir dir;
    std::vector<ApngFrame> frames;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> rgba(40 * 30 * 4, 255);
        // Only red changes, from 0 to 180 in steps of 20; the alpha bytes stay 255. The pictures
        // must differ, since a source that never changes is stored as one frame.
        for (size_t p = 0; p < rgba.size(); p += 4) rgba[p] = uint8_t(20 * i);
        frames.push_back(ApngFrame{0, 0, 40, 30, rgba, 11, 0, 0});
    }
    write_bytes(dir.path() + "/in.png", apng_bytes(40, 30, frames));
    std::string err;
    const CheckedFli fli = made(dir, {dir.path() + "/in.png"}, &err);
    // The count comes from the direct call above, so the command has to reach the same merging for
    // the same ten delays.
    EXPECT_EQ(err, "flitool: warning: " + std::to_string(t.merged) +
                       " pictures are shorter than a step (13.95 ms): merged into the steps "
                       "they fall in, so that the loop keeps its length\n");
    std::string quiet;
    made(dir, {"--quiet", dir.path() + "/in.png"}, &quiet);
    EXPECT_EQ(quiet, "") << "--quiet leaves out warnings";
    // The number of rounds is worked out from the length, as the nearest multiple of 110 ms. It
    // must be at least 1, or a pass close to zero would be compared with zero.
    const double pass = fli.frames * fli.speed * SPEED_STEP_MS;
    const double rounds = std::round(pass / 110);
    EXPECT_GE(rounds, 1);
    EXPECT_NEAR(pass, 110 * rounds, 0.01 * 110 * rounds);
}

TEST(TimingOptions, AStillOrUnchangingSourceIsOneFrameAndItsRingFrame) {
    testing_pc::TempDir dir;
    Rgb still;
    still.fill(0, 0, 160, 200, 200, 40, 0);
    write_rgb_png(dir.path() + "/still.png", still);
    const CheckedFli one = made(dir, {dir.path() + "/still.png"});
    // `frames` leaves out the ring frame, while `decoded` includes it: 1 against 2.
    EXPECT_EQ(one.frames, 1);
    EXPECT_EQ(one.decoded.size(), 2u);

    // 128 pictures of 0.1 s that all show the same: 12.8 s in one frame, the slowest speed
    // that keeps that length.
    std::vector<uint8_t> palette(768, 0);
    // Colour 1 is red and fills every picture. The frames give no delay, so the 0.1 s comes from
    // RawGifFrame's default.
    palette[3] = 255;
    std::vector<RawGifFrame> same(128, RawGifFrame{0, 0, 40, 30, std::vector<uint8_t>(1200, 1)});
    write_bytes(dir.path() + "/same.gif", gif_by_hand(40, 30, palette, same));
    const CheckedFli held = made(dir, {dir.path() + "/same.gif"});
    EXPECT_EQ(held.frames, 1);
    EXPECT_EQ(held.decoded.size(), 2u);
    // Half a step of tolerance lets only the nearest whole speed through. With a step of 13.95 ms
    // that is 918, about 12806 ms.
    EXPECT_NEAR(held.speed * SPEED_STEP_MS, 12800, SPEED_STEP_MS / 2);

    // An FLC of four frames of 70 ms (and its ring frame) that all show the same, converted.
    using namespace flc_fixture;
    File flc;
    flc.width = 32;
    flc.height = 20;
    flc.ms = 70;
    for (int f = 0; f < 5; ++f)
        flc.frames.push_back({{CHUNK_COLOR_256, colour_256(Bytes(768, 40), 0, 256)},
                              {CHUNK_BRUN, brun(Bytes(32 * 20, 3), 32, 20)}});
    write_bytes(dir.path() + "/same.flc", flc.bytes());
    ASSERT_EQ(run_flitool({"convert", dir.path() + "/same.flc", dir.path() + "/flc.fli"}).status,
              0);
    const CheckedFli converted = check_fli_file(dir.path() + "/flc.fli");
    EXPECT_EQ(converted.frames, 1);
    // Four frames of 70 ms are 280 ms, or 20.07 steps. The ring frame must not add its own time:
    // five frames would be 350 ms and give 25.
    EXPECT_EQ(converted.speed, 20) << "280 ms";
}

TEST(TimingOptions, NamesSortByTheirNumbersAndAGlobsOrderIsPointedOut) {
    // Numbers count inside a name as well as at its end, so a9b comes before a10b. frame02 and
    // frame2 have equal numbers; the one with the leading zero is expected first, although it is
    // given last.
    std::vector<std::string> names = {"frame1.png",  "frame10.png", "frame11.png", "frame2.png",
                                      "frame02.png", "a9b",         "a10b"};
    sort_by_numbers(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"a9b", "a10b", "frame1.png", "frame02.png",
                                               "frame2.png", "frame10.png", "frame11.png"}));
    EXPECT_FALSE(numbers_out_of_order({"b1.png", "a2.png"})) << "not one series";

    testing_pc::TempDir dir;
    std::vector<std::string> given;
    // This is the order a shell's glob gives, where 10 sorts before 2. Each picture has a red of
    // its own, so the decoded frames can be told apart.
    for (int n : {1, 10, 2}) {
        Rgb picture;
        picture.fill(0, 0, 320, 200, vga(n * 6), 0, 0);
        given.push_back(dir.path() + "/frame" + std::to_string(n) + ".png");
        write_rgb_png(given.back(), picture);
    }
    std::string err;
    const CheckedFli as_given = made(dir, given, &err);
    EXPECT_EQ(err, "flitool: warning: the pictures are taken in the order given, " + given[1] +
                       " before " + given[2] +
                       "; add --sort numbers to take them by the numbers in their names\n");
    std::vector<std::string> sorted = given;
    sorted.insert(sorted.begin(), {"--sort", "numbers"});
    // `err` is overwritten by each call, so the empty string expected next is this run's output
    // and not a leftover.
    const CheckedFli by_number = made(dir, sorted, &err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(by_number.decoded.size(), 4u);
    // The sorted order is 1, 2, 10 and the given one 1, 10, 2, so the second and third frames
    // change places between the two files.
    EXPECT_TRUE(same_on_screen(by_number.decoded[1], as_given.decoded[2])) << "frame2 second";
    EXPECT_TRUE(same_on_screen(by_number.decoded[2], as_given.decoded[1])) << "frame10 third";
}

TEST(TimingOptions, StandardInputAndOutputStandForFiles) {
    testing_pc::TempDir dir;
    Rgb picture;
    picture.fill(0, 0, 320, 100, vga(63), vga(20), 0);
    const std::string png = dir.path() + "/p.png";
    write_rgb_png(png, picture);

    const ToolRun in = run_flitool_with_input({"make", dir.path() + "/in.fli", "-"}, png);
    ASSERT_EQ(in.status, 0) << in.err;
    const ToolRun out = run_flitool({"make", "-", png});
    ASSERT_EQ(out.status, 0) << out.err;
    // Equal bytes show that no message is mixed into the animation on standard output, and that
    // the source's name leaves no trace in the file.
    EXPECT_EQ(std::vector<uint8_t>(out.out.begin(), out.out.end()),
              read_bytes(dir.path() + "/in.fli"))
        << "the same file either way";

    const ToolRun info = run_flitool_with_input({"info", "-"}, dir.path() + "/in.fli");
    EXPECT_EQ(info.status, 0) << info.err;
    // rfind with position 0 can match only at the start, so this asks whether the report begins
    // with "-" as the file's name.
    EXPECT_EQ(info.out.rfind("-: FLI animation\n", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("0 warnings"), std::string::npos) << info.out;

    const ToolRun thumbnail = run_flitool({"thumbnail", dir.path() + "/in.fli", "-", "64"});
    EXPECT_EQ(thumbnail.status, 0) << thumbnail.err;
    EXPECT_EQ(thumbnail.out.substr(0, 8), "\x89PNG\r\n\x1a\n") << "a PNG on standard output";

    // Standard input can be read through only once, so a second "-" among the sources has to be
    // refused.
    const ToolRun twice = run_flitool_with_input({"make", dir.path() + "/o.fli", "-", "-"}, png);
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("more than once"), std::string::npos) << twice.err;
}

TEST(TimingOptions, ASourceThatPlaysANumberOfTimesIsToldThatItLoopsNow) {
    testing_pc::TempDir dir;
    // All colours are alike, so the two pictures look the same; the warning depends on the source
    // having two frames, not on a visible change.
    const std::vector<uint8_t> palette(768, 200);
    const std::vector<RawGifFrame> two = {{0, 0, 8, 8, std::vector<uint8_t>(64, 1)},
                                          {0, 0, 8, 8, std::vector<uint8_t>(64, 2)}};
    // The APNG's acTL says to play once; its CRC made right again.
    std::vector<uint8_t> apng = apng_bytes(8, 8,
                                           {{0, 0, 8, 8, std::vector<uint8_t>(256, 255)},
                                            {0, 0, 8, 8, std::vector<uint8_t>(256, 255)}});
    const size_t actl = std::string(apng.begin(), apng.end()).find("acTL");
    ASSERT_NE(actl, std::string::npos);
    // After the four letters of the type come two big-endian 32-bit numbers, the frame count and
    // the number of plays; offset 11 is the last byte of the second.
    apng[actl + 11] = 1;
    // A PNG chunk's CRC covers its type and data, here 4 + 8 = 12 bytes, and is stored right after
    // them with the highest byte first.
    const uLong crc = crc32(0, &apng[actl], 12);
    for (int b = 0; b < 4; ++b) apng[actl + 12 + size_t(b)] = uint8_t(crc >> (24 - 8 * b));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;  // "" for none
    };
    // The last argument of gif_by_hand is the loop count: 0 means for ever, -1 leaves the
    // extension out, and 2 repeats after the first showing make 3 plays. A GIF of one frame gets
    // no warning even without the extension.
    const Case cases[] = {
        {"for-ever.gif", gif_by_hand(8, 8, palette, two, true, 0), ""},
        {"no-loop.gif", gif_by_hand(8, 8, palette, two, true, -1),
         "the GIF plays once (it has no loop extension), but an FLI file loops until a key is "
         "pressed"},
        {"three.gif", gif_by_hand(8, 8, palette, two, true, 2),
         "the GIF plays its frames 3 times, but an FLI file loops until a key is pressed"},
        {"once.png", apng,
         "the animated PNG plays once, but an FLI file loops until a key is pressed"},
        {"still.gif", gif_by_hand(8, 8, palette, {two[0]}, true, -1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/" + c.name;
        write_bytes(path, c.bytes);
        std::string err;
        made(dir, {path}, &err);
        // The whole of standard error is compared, so any further warning fails the case too.
        EXPECT_EQ(err, *c.warning ? "flitool: warning: " + path + ": " + c.warning + "\n" : "");
    }
}

TEST(TimingOptions, ProgressIsShownAtMostTenTimesASecond) {
    testing_pc::TempDir dir;
    // 400 frames for frames to write, each told of as it is decoded.
    write_bytes(dir.path() + "/in.gif", distinct_gif(200));
    // One GIF from distinct_gif cannot hold 400 pictures, as its colours end at 255, so the same
    // one is given twice.
    ASSERT_EQ(run_flitool({"make", dir.path() + "/many.fli", "--speed", "1", dir.path() + "/in.gif",
                           dir.path() + "/in.gif"})
                  .status,
              0);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run =
        run_flitool_on_terminal({"frames", dir.path() + "/many.fli", dir.path() + "/out"});
    // The time includes starting and ending the tool, which can only raise the limit computed from
    // it.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.status, 0) << run.err;
    // Each update starts with a carriage return and rewrites the same line, so the updates are
    // counted by that prefix. A run of half a second may show at most 7: five for the time and two
    // to spare.
    size_t lines = 0;
    for (size_t at = run.err.find("\rframes "); at != std::string::npos;
         at = run.err.find("\rframes ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_NE(run.err.find("\rframes 400/400"), std::string::npos) << "the last is shown";
    // However long it took, no more lines than ten a second allow (and the last).
    EXPECT_LE(double(lines), 10 * took.count() + 2) << run.err;
}
