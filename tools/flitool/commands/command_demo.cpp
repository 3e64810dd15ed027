// flitool demo: the bundled demo animation.
#include "commands/commands.h"
#include "commands/demo_pictures.h"
#include "encode/animation.h"
#include "progress.h"
#include "tool_error.h"
#include "write/atomic_file.h"
#include "write/output_guard.h"

// Draws the demo's pictures, encodes them and writes the result to the one output file named. The
// name is checked first, and the file is written only once the encoding has succeeded.
const char* const DEMO_HELP =
    "usage: flitool demo [--force] OUT.fli\n"
    "\n"
    "Makes the demo animation that the build plays: some five seconds of colour cycling,\n"
    "a bouncing ball, a burst of static, a black frame and a fade back in, looping without a\n"
    "seam. It uses every kind of chunk karvelo decodes.\n"
    "\n"
    "OUT.fli must end in .fli and be new or an FLI file already, so that a mistyped name\n"
    "never replaces a picture; --force writes any name but a folder.\n";

int command_demo(const Args& args) {
    Args names;
    bool force = false;
    // Cleared by the first "--"; from then on each argument is a name, even one spelled --force.
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--force") {
            force = true;
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 1) throw ToolError("demo takes one output file (see flitool demo --help)");
    // Refused before the encoding, which is the slow part.
    check_output(names[0], {}, force, "demo");
    std::vector<Picture> pictures;
    // The pictures are made in order from t = 0 to DEMO_FRAMES - 1 and are all in memory at once,
    // because the encoder takes the whole vector.
    for (int t = 0; t < DEMO_FRAMES; ++t) pictures.push_back(demo_picture(t));
    Progress encoding("encoding the demo");
    const std::vector<uint8_t> file = encode_animation(pictures, DEMO_SPEED, encoding.callback());
    encoding.clear();
    write_file_atomically(names[0], file);
    return 0;
}
