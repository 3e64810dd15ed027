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

#endif
