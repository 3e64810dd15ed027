// Options that make and convert share.
#ifndef KARVELO_FLITOOL_OPTIONS_H
#define KARVELO_FLITOOL_OPTIONS_H

#include <string>
#include <vector>

#include "commands/commands.h"
#include "encode/animation_builder.h"

struct CommandLine {
    BuildOptions build;
    bool force = false;
    bool sort_numbers = false;          // --sort numbers: pictures by the numbers in their names
    std::vector<std::string> operands;  // what is not an option, in order
};

// --speed N, --fps N, --delay MS, --clock, --fill, --stretch, --colors N, --palette FILE,
// --dither [METHOD], --filter NAME, --background COLOR, --force, --sort, --quiet (which takes
// effect at once), "--" and the operands. Throws ToolError for an unknown option, a bad value
// or options that cannot go together; `command` names the help to read.
CommandLine parse_command_line(const Args& args, const std::string& command);

#endif
