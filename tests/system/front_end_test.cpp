/*
 * Runs the whole program on a virtual PC in three cases that end before any playback, checking
 * exit code, printed lines and video mode together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine.h"
#include "vpc.h"

using testing_pc::TestMachine;

namespace {

// UTF-8 text, one element per printed line. Literals break after \xA9 because a hex escape
// swallows any hex digits that follow, and the c of "cran" is one.
const std::vector<std::string> banner = {
    "",
    "Visualiseur d'animations au format FLI 320x200 d'AutoDesk Inc.",
    "Lecture plein \xC3\xA9"
    "cran, en boucle, \xC3\xA0 la vitesse du fichier.",
    "Une touche arr\xC3\xAAte l'animation et rend l'\xC3\xA9"
    "cran d'origine.",
    "",
    "Syntaxe : karvelo anim.fli",
};

}  // namespace

TEST(FrontEnd, WrongArgumentCountPrintsTheBannerAndLeavesTheDisplayAlone) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.fli", "b.fli"},
          std::vector<std::string>{"a", "b", "c"}}) {
        TestMachine pc;
        // Showing the syntax exits with 0; the failures below exit with 1.
        EXPECT_EQ(pc.run_main(args), 0);
        EXPECT_EQ(pc.lines(), banner);
        EXPECT_EQ(pc.display().opens, 0);
        EXPECT_EQ(vpc::current_video_mode(), 0x03);
    }
}

TEST(FrontEnd, NoVgaIsReportedAndTheModeIsNotTouchedAgain) {
    TestMachine pc;
    pc.display().available = false;
    EXPECT_EQ(pc.run_main({"anim.fli"}), 1);
    EXPECT_EQ(pc.lines(), std::vector<std::string>{"Pas de carte VGA."});
    EXPECT_EQ(vpc::current_video_mode(), 0x03);
}

TEST(FrontEnd, AFailureIsPrintedAfterTheModeIsRestored) {
    TestMachine pc;
    EXPECT_EQ(pc.run_main({"no such file.fli"}), 1);
    EXPECT_EQ(pc.lines(), std::vector<std::string>{"Can't find file"});
    // The display is opened even though the file is missing, so this path has to close it again,
    // exactly once.
    EXPECT_EQ(pc.display().opens, 1);
    EXPECT_EQ(pc.display().closes, 1);
    EXPECT_FALSE(pc.display().is_open);
    EXPECT_EQ(vpc::current_video_mode(), 0x03);
}
