// KARVELO.COM under DOS: the banner and /?, the opening failures after mode 13h and back,
// Ctrl+Break, and the argument vector its start-up builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosbox_run.h"
#include "fli_writer.h"

using dos_testing::DosboxRun;
using fli_writer::Bytes;

namespace {

// Code page 437 bytes with CR LF, as DOS writes them.
const std::string BANNER =
    "\r\n"
    "Visualiseur d'animations au format FLI 320x200 d'AutoDesk Inc.\r\n"
    "Lecture plein \x82"
    "cran, en boucle, \x85 la vitesse du fichier.\r\n"
    "Une touche arr\x88te l'animation et rend l'\x82"
    "cran d'origine.\r\n"
    "\r\n"
    "Syntaxe : karvelo anim.fli\r\n";

// Four frames of one colour each and the ring frame.
fli_writer::Animation four_frames() {
    fli_writer::Animation anim;
    for (uint8_t i = 0; i < 4; ++i) {
        anim.add_frame().chunk(CHUNK_COLOR, Bytes{1, 0, 0, 1, i, 0, 0});
    }
    anim.add_ring().chunk(CHUNK_COLOR, Bytes{1, 0, 0, 1, 0, 0, 0});
    return anim;
}

}  // namespace

TEST(KarveloCom, PrintsTheBannerForNoArgumentAndForTwoAndLeavesTheModeAlone) {
    DosboxRun dos;
    ASSERT_TRUE(dos.run({"KARVELO.COM > NONE.TXT", "PROBE MODE >> NONE.TXT",
                         "KARVELO.COM ONE.FLI TWO.FLI > TWO.TXT", "PROBE MODE >> TWO.TXT"}));
    EXPECT_EQ(dos.text("NONE.TXT"), BANNER + "mode 3\r\n");
    EXPECT_EQ(dos.text("TWO.TXT"), BANNER + "mode 3\r\n");
}

// "/?" asks for the usage, as of every DOS program: the banner, ERRORLEVEL 0, the mode left
// alone. CTRLBRK with 0 ticks only runs the program and tells how it ended.
TEST(KarveloCom, SlashQuestionMarkPrintsTheBannerWithErrorlevelZero) {
    DosboxRun dos;
    ASSERT_TRUE(dos.run({"CTRLBRK 0 KARVELO.COM /? > HELP.TXT"}));
    EXPECT_EQ(dos.text("HELP.TXT"), BANNER + "break 0\r\ntype 0\r\nerrorlevel 0\r\nmode 3\r\n");
}

// Ctrl+Break: DOS raises INT 23h (here from the timer, while the animation plays). The
// program's own handler turns it into its stop: text mode again, ended normally with
// ERRORLEVEL 0 (not terminated by DOS in mode 13h), no key left behind.
TEST(KarveloCom, ABreakDuringPlaybackStopsItAsAKeyDoes) {
    DosboxRun dos;
    dos.put_file("FOUR.FLI", four_frames().bytes());
    ASSERT_TRUE(
        dos.run({"CTRLBRK 9 KARVELO.COM FOUR.FLI > OUT.TXT", "PROBE KEYS >> OUT.TXT"}, "max", 60));
    EXPECT_EQ(dos.text("OUT.TXT"), "break 1\r\ntype 0\r\nerrorlevel 0\r\nmode 3\r\n");
}

TEST(KarveloCom, NamesEachOpeningOrReadingFailureAfterTheModeComesBack) {
    const fli_writer::Animation anim = four_frames();
    const size_t third_frame =
        ANIM_HEADER_SIZE + anim.frames[0].bytes().size() + anim.frames[1].bytes().size();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"SHORT.FLI", Bytes(100, 0x11), "Not correct type of file"},
        {"CUT.FLI", fli_writer::cut(anim.bytes(), third_frame + FRAME_HEADER_SIZE + 5),
         "File too short"},
    };

    DosboxRun dos;
    std::vector<std::string> commands = {"KARVELO.COM MISSING.FLI > MISSING.TXT",
                                         "PROBE MODE >> MISSING.TXT"};
    for (const Case& c : cases) {
        dos.put_file(c.name, c.bytes);
        const std::string out = std::string(c.name).substr(0, std::string(c.name).find('.'));
        commands.push_back(std::string("KARVELO.COM ") + c.name + " > " + out + ".TXT");
        commands.push_back("PROBE MODE >> " + out + ".TXT");
    }
    ASSERT_TRUE(dos.run(commands));

    EXPECT_EQ(dos.text("MISSING.TXT"), "Can't find file\r\nmode 3\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_EQ(dos.text(out + ".TXT"), std::string(c.message) + "\r\nmode 3\r\n");
    }
}

TEST(KarveloCom, GivesBackTheModeItFoundNotJustTextMode) {
    DosboxRun dos;
    ASSERT_TRUE(dos.run({"PROBE SET 1", "KARVELO.COM MISSING.FLI > OUT.TXT",
                         "PROBE MODE >> OUT.TXT", "PROBE SET 3"}));
    EXPECT_EQ(dos.text("OUT.TXT"), "Can't find file\r\nmode 1\r\n");
}

TEST(DosStartUp, SplitsTheCommandTailAtBlanksWithDoubleQuotesGrouping) {
    DosboxRun dos;
    ASSERT_TRUE(dos.run({"PROBE ARGS  one \"two  three\" \"\" f\"o o\"d\t> ARGS.TXT"}));
    EXPECT_EQ(dos.text("ARGS.TXT"),
              "argc 6\r\n[C:\\PROBE.COM]\r\n[ARGS]\r\n[one]\r\n[two  three]\r\n[]\r\n"
              "[fo od]\r\n");
}

// DOS opens a device name as if it were a file, in any folder and with any extension, and
// reading CON would wait for a typed line: the player asks, and says what Linux says.
TEST(KarveloCom, ADeviceNameIsNotAFile) {
    const std::vector<std::string> devices = {"CON", "NUL",  "NUL.FLI", "C:\\NUL", "PRN",
                                              "AUX", "COM1", "LPT1",    "CLOCK$"};
    DosboxRun dos;
    std::vector<std::string> commands;
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string out = "DEV" + std::to_string(i) + ".TXT";
        commands.push_back("KARVELO.COM " + devices[i] + " > " + out);
        commands.push_back("PROBE MODE >> " + out);
    }
    ASSERT_TRUE(dos.run(commands, "max", 60));
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices[i]);
        EXPECT_EQ(dos.text("DEV" + std::to_string(i) + ".TXT"), "Can't find file\r\nmode 3\r\n");
    }
}

// The BIOS's functions 00h and 01h, which the player asks, drop the keys only the enhanced
// functions report (F11, F12, ...): such a key waiting at the start does not stop playback,
// the Esc behind it does. A key that stops is taken and leaves the Esc in the buffer.
TEST(KarveloCom, F11AndF12DoNotStopPlaybackAndTheKeyAfterThemDoes) {
    DosboxRun dos;
    dos.put_file("FOUR.FLI", four_frames().bytes());
    const struct {
        const char* name;
        uint16_t key;
        const char* left;
    } cases[] = {
        {"F11", 0x8500, ""},
        {"F12", 0x8600, ""},
        {"shift+F12", 0x8800, ""},
        {"F10", 0x4400, "key 283\r\n"},
    };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string out = "KEY" + std::to_string(i) + ".TXT";
        commands.push_back("PROBE PUSH " + std::to_string(cases[i].key) + " 283");
        commands.push_back("KARVELO.COM FOUR.FLI > " + out);
        commands.push_back("PROBE KEYS >> " + out);
    }
    ASSERT_TRUE(dos.run(commands, "max", 60));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(dos.text("KEY" + std::to_string(i) + ".TXT"), cases[i].left);
    }
}
