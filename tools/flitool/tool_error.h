// A failure the user must hear about: one line on stderr, status 1.
#ifndef KARVELO_FLITOOL_TOOL_ERROR_H
#define KARVELO_FLITOOL_TOOL_ERROR_H

#include <stdexcept>
#include <string>

struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

#endif
