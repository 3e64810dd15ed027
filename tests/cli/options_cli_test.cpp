// The Linux program's own options: --help and -h give the banner and usage as a run without
// a file does, then the keys, the exit status and the options; --version the project's
// version; any other argument is a file to play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_karvelo.h"
#include "temp_file.h"

TEST(CliOptions, HelpAndVersionAnswerWithStatusZero) {
    const ProgramResult banner = run_karvelo({});
    ASSERT_EQ(banner.exit_status, 0);
    ASSERT_FALSE(banner.lines().empty());
    EXPECT_EQ(banner.lines().back(), "Syntaxe : karvelo anim.fli");

    const ProgramResult version = run_karvelo({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.output, "karvelo " KARVELO_VERSION "\n");

    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramResult help = run_karvelo({option});
        EXPECT_EQ(help.exit_status, 0);
        // The banner as it is, then the rest in brief: the keys, the status, every option.
        ASSERT_EQ(help.output.substr(0, banner.output.size()), banner.output);
        const std::string rest = help.output.substr(banner.output.size());
        for (const char* says :
             {"Keys:", "Ctrl+C", "Exit status:", "--help", "--version", "--error-window"}) {
            EXPECT_NE(rest.find(says), std::string::npos) << says << " not in:\n" << rest;
        }
    }
}

TEST(CliOptions, ANameThatOnlyLooksLikeAnOptionIsPlayed) {
    testing_pc::TempDir dir;
    for (const std::string& name : {std::string("--Help"), std::string("-help"),
                                    std::string("--version=1"), dir.path() + "/--help"}) {
        SCOPED_TRACE(name);
        const ProgramResult result = run_karvelo({name});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.lines(), std::vector<std::string>{"Can't find file"});
    }
}
