// Runs the real flitool binary and keeps what it printed.
#ifndef KARVELO_TESTS_RUN_FLITOOL_H
#define KARVELO_TESTS_RUN_FLITOOL_H

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // -1 when the tool did not end by itself (a crash)
    std::string out;
    std::string err;
    std::vector<std::string> err_lines() const;
};

ToolRun run_flitool(const std::vector<std::string>& args);

// The same with stderr on a terminal of its own (a pseudo-terminal), as a user at a shell
// has it; `err` is what the terminal was sent.
ToolRun run_flitool_on_terminal(const std::vector<std::string>& args);

// The same with standard input read from the file `input`.
ToolRun run_flitool_with_input(const std::vector<std::string>& args, const std::string& input);

// The same with standard output written to the file `output` (such as /dev/full); `out` is
// then empty.
ToolRun run_flitool_with_output(const std::vector<std::string>& args, const std::string& output);

#endif
