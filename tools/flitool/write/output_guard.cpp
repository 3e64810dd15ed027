/*
 * Judges an output path by its name, its stat data and its leading bytes, and writes nothing
 * itself. Both checks return quietly when the path will do and throw ToolError when it will not.
 * An existing file's type is told by its content, so a picture renamed to end in .fli is still
 * refused by check_output unless forced.
 */
#include "write/output_guard.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "fli.h"
#include "tool_error.h"

namespace {

// ASCII letters are folded by hand, so OUT.FLI passes whatever the locale.
bool ends_in_fli(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".fli";
}

// The magic is bytes 4 and 5, low byte first, hence six bytes read. A file that is shorter or
// cannot be opened counts as not FLI, so check_output refuses it.
bool is_fli_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t head[6] = {};
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    return read && get_le16(head + 4) == FLI_MAGIC;
}

bool is_png_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t head[8] = {};
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    return read && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

}  // namespace

void check_output(const std::string& out, const std::vector<std::string>& inputs, bool force,
                  const std::string& command) {
    struct stat target;
    const bool exists = stat(out.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        throw ToolError(out + ": is a folder; name the FLI file to write (for example " + out +
                        "/out.fli)");
    if (exists) {
        for (const std::string& in : inputs) {
            struct stat source;
            // Device and inode together identify a file, so another spelling of the path or a link
            // to it is caught too.
            if (stat(in.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
                source.st_ino == target.st_ino)
                throw ToolError(
                    out + ": is also one of the inputs; name a new output file (see flitool " +
                    command + " --help)");
        }
    }
    // Comes after the folder and input checks, so that force lifts only the two below.
    if (force) return;
    if (!ends_in_fli(out))
        throw ToolError(out +
                        ": the output's name does not end in .fli; name the FLI file first "
                        "(or add --force to write it under this name)");
    if (exists && S_ISREG(target.st_mode) && !is_fli_file(out))
        throw ToolError(out +
                        ": exists and is not an FLI file; choose another name (or add --force "
                        "to replace it)");
}

void check_thumbnail_output(const std::string& out, const std::string& input) {
    struct stat target;
    if (stat(out.c_str(), &target) != 0) return;  // a new name
    struct stat source;
    if (stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        throw ToolError(out +
                        ": is the file the thumbnail is made of; name a new output file (see "
                        "flitool thumbnail --help)");
    // The size is tested first because an empty file has no signature and is_png_file would reject
    // it.
    if (S_ISREG(target.st_mode) && target.st_size > 0 && !is_png_file(out))
        throw ToolError(out +
                        ": exists and is not a PNG file; name a new output file, an empty one "
                        "or a PNG file to replace");
}
