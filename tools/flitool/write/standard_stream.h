// "-" in place of a file's name: standard input for a picture, an animation or the file that
// info reads, standard output for the file that make or convert writes or a thumbnail.
#ifndef KARVELO_FLITOOL_STANDARD_STREAM_H
#define KARVELO_FLITOOL_STANDARD_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

inline bool is_standard_stream(const std::string& name) {
    return name == "-";
}

// All of standard input. Throws ToolError.
std::vector<uint8_t> read_standard_input();

// Throws ToolError for "-" given to a command (frames, thumbnail) that reads a file by its
// name, with the way on.
void refuse_standard_input(const std::string& name, const std::string& command);

// Throws ToolError when standard output is a terminal, which would only show the bytes as
// noise; `what` names what was to be written ("the FLI file").
void check_standard_output(const std::string& what);
// The bytes to standard output, then flushed. Throws ToolError.
void write_standard_output(const std::vector<uint8_t>& bytes);

#endif
