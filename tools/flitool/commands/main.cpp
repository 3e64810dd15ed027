// flitool: makes, inspects and exports FLI files for karvelo, and makes its demo.
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands/commands.h"
#include "tool_error.h"

namespace {

const char* const TOOL_HELP =
    "usage: flitool COMMAND ARGS...\n"
    "\n"
    "       flitool --version\n"
    "\n"
    "Makes, inspects and exports FLI animations (320x200, 256 colours) for karvelo.\n"
    "\n"
    "commands:\n"
    "  make OUT.fli [OPTIONS] PICTURE...   PNG, JPEG or GIF pictures to an FLI file\n"
    "  convert IN OUT.fli [OPTIONS]        an FLC or FLI file to an FLI file karvelo plays\n"
    "  info [--frames] FILE                a summary of the file, with warnings\n"
    "  frames [--ring] [--force] FILE DIR  the frames of a pass as PNG files\n"
    "  demo [--force] OUT.fli              the bundled demo animation\n"
    "  thumbnail FILE OUT.png SIZE         the first picture at 4:3, SIZE pixels wide\n"
    "\n"
    "flitool COMMAND --help tells more about each. Errors go to stderr as one line, with\n"
    "exit status 1.\n";

struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* const* help;
};

const Command COMMANDS[] = {
    {"make", command_make, &MAKE_HELP},          {"info", command_info, &INFO_HELP},
    {"convert", command_convert, &CONVERT_HELP}, {"frames", command_frames, &FRAMES_HELP},
    {"demo", command_demo, &DEMO_HELP},          {"thumbnail", command_thumbnail, &THUMBNAIL_HELP},
};

int run(int argc, char** argv) {
    if (argc < 2) throw ToolError("no command given (see flitool --help)");
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(TOOL_HELP, stdout);
        return 0;
    }
    if (name == "--version") {
        std::puts("flitool " KARVELO_VERSION);
        return 0;
    }
    const Args args(argv + 2, argv + argc);
    for (const Command& command : COMMANDS) {
        if (name != command.name) continue;
        if (wants_help(args)) {
            std::fputs(*command.help, stdout);
            return 0;
        }
        return command.run(args);
    }
    throw ToolError("unknown command '" + name + "' (see flitool --help)");
}

}  // namespace

bool wants_help(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

int main(int argc, char** argv) {
    // Files and pictures of megabytes are read on many threads at once: each is given back to
    // the system when it is freed, rather than kept in a thread's arena, where freed photos
    // would add up to far more memory than the ones being read.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    try {
        const int status = run(argc, argv);
        // What is still buffered for standard output, and whether all of it got there: a
        // summary or help that did not is a failure too.
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw ToolError(std::string("standard output: cannot write it: ") +
                            (errno != 0 ? std::strerror(errno) : "a write failed"));
        return status;
    } catch (const ToolError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "flitool: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "flitool: out of memory\n");
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "flitool: %s\n", e.what());
    }
    return 1;
}
