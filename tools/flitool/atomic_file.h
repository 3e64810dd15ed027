// Writing a file whole or not at all: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once it is complete.
#ifndef KARVELO_FLITOOL_ATOMIC_FILE_H
#define KARVELO_FLITOOL_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

// Throws ToolError naming `path`; no temporary file is left behind.
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);

#endif
