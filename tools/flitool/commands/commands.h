// The subcommands of flitool; each takes its own arguments (after the command's name) and
// returns the exit status. Failures throw ToolError.
#ifndef KARVELO_FLITOOL_COMMANDS_H
#define KARVELO_FLITOOL_COMMANDS_H

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int command_make(const Args& args);
int command_convert(const Args& args);
int command_info(const Args& args);
int command_frames(const Args& args);
int command_demo(const Args& args);
int command_thumbnail(const Args& args);

extern const char* const MAKE_HELP;
extern const char* const CONVERT_HELP;
extern const char* const INFO_HELP;
extern const char* const FRAMES_HELP;
extern const char* const DEMO_HELP;
extern const char* const THUMBNAIL_HELP;

// True when `args` asks for help, anywhere before a "--".
bool wants_help(const Args& args);

#endif
