// Runs the real karvelo binary as a user would, with SDL's dummy video driver asked for.
#ifndef KARVELO_TESTS_RUN_KARVELO_H
#define KARVELO_TESTS_RUN_KARVELO_H

#include <string>
#include <vector>

struct ProgramResult {
    int exit_status = -1;  // -1 when the program did not end by itself
    std::string output;    // standard output
    std::vector<std::string> lines() const;
};

ProgramResult run_karvelo(const std::vector<std::string>& args);

#endif
