// The Linux program's own options: --help and -h give the banner and usage as a run without
// a file does, --version the project's version; any other argument is a file to play.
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

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--help", banner.output},
        {"-h", banner.output},
        {"--version", "karvelo " KARVELO_VERSION "\n"},
    };
    for (const auto& [option, output] : cases) {
        SCOPED_TRACE(option);
        const ProgramResult result = run_karvelo({option});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, output);
    }
}

TEST(CliOptions, ANameThatOnlyLooksLikeAnOptionIsPlayed) {
    testing_pc::TempDir dir;
    for (const std::string& name :
         {std::string("--Help"), std::string("-help"), std::string("--version=1"),
          dir.path() + "/--help"}) {
        SCOPED_TRACE(name);
        const ProgramResult result = run_karvelo({name});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.lines(), std::vector<std::string>{"Can't find file"});
    }
}
