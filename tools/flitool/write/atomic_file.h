// Writing a file whole or not at all: the bytes go to a temporary file in the same folder,
// which is renamed over the target only once it is complete.
#ifndef KARVELO_FLITOOL_ATOMIC_FILE_H
#define KARVELO_FLITOOL_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

// Throws ToolError naming `path`; no temporary file is left behind. Without `sync` the file
// is complete once it has its name but may not be on the disk yet: for many files written
// at once, with one sync_folder at the end.
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           bool sync = true);

// For an output that a program may hold open to read back (a file manager's thumbnail,
// which it makes empty before it runs the thumbnailer): a regular file that exists is
// truncated and written where it is, so that whoever has it open reads the new bytes, and is
// left empty should the writing fail; a new file is written as write_file_atomically writes
// it, without a sync. Throws ToolError naming `path`.
void write_file_in_place(const std::string& path, const std::vector<uint8_t>& bytes);

// Puts everything written into the folder's file system on the disk. Throws ToolError.
void sync_folder(const std::string& folder);

#endif
