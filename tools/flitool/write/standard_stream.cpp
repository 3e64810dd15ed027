/*
 * Moves whole files through stdin and stdout, turning read and write failures into ToolError; the
 * writer runs the terminal check itself, so a caller need not have done so.
 */
#include "write/standard_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool_error.h"

std::vector<uint8_t> read_standard_input() {
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, stdin);
        bytes.insert(bytes.end(), block, block + got);
        // fread gives less than a full block only at the end or on an error, which ferror then
        // tells apart: 70000 bytes arrive as 65536 and 4464.
        if (got < sizeof block) break;
    }
    if (std::ferror(stdin))
        throw ToolError(std::string("standard input: cannot read it: ") + std::strerror(errno));
    return bytes;
}

void check_standard_output(const std::string& what) {
    if (isatty(1))
        throw ToolError("standard output is a terminal; send " + what +
                        " to a file (> OUT) or a pipe (| COMMAND), or name the file instead of -");
}

void write_standard_output(const std::vector<uint8_t>& bytes) {
    check_standard_output("the file");
    // fwrite may only fill stdio's buffer, so a full disk can first show at the flush.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
        throw ToolError(std::string("standard output: cannot write it: ") + std::strerror(errno));
}

void refuse_standard_input(const std::string& name, const std::string& command) {
    if (is_standard_stream(name))
        throw ToolError("- (standard input): flitool " + command +
                        " reads a file by its name, not standard input; give the file's name "
                        "(flitool info - reads standard input)");
}
