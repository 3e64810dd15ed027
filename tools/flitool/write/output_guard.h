// What make and convert may write to: never one of their inputs, and, unless forced, only a
// name ending in .fli that is new or already an FLI file, so that a forgotten output name
// never writes over a picture.
#ifndef KARVELO_FLITOOL_OUTPUT_GUARD_H
#define KARVELO_FLITOOL_OUTPUT_GUARD_H

#include <string>
#include <vector>

// Throws ToolError with one line that says what to do; `command` names the help to read.
void check_output(const std::string& out, const std::vector<std::string>& inputs, bool force,
                  const std::string& command);

// What thumbnail may write to: never its input, and of files that exist only an empty one (a
// file manager's, made for the picture) or a PNG file (a thumbnail made again).
void check_thumbnail_output(const std::string& out, const std::string& input);

#endif
