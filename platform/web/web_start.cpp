// The web page's program: the virtual PC on the browser's clock, its canvas and keys, and
// the entry points the page calls. The page runs karvelo once for each file it is given.
#include <emscripten.h>

#include <memory>
#include <string>

#include "karvelo.h"
#include "vpc.h"
#include "host_clock.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "web_display.h"
#include "web_keys.h"

namespace {

web_host::WebDisplay* screen = nullptr;

}  // namespace

int main() {
    host::clock_use_real();
    auto display = std::make_unique<web_host::WebDisplay>();
    screen = display.get();
    vpc::set_display(std::move(display));
    return 0;
}

extern "C" {

// `karvelo PATH` on a freshly booted machine; the file is in the in-memory file system. Its
// one line, if any, goes to standard output, which is the page's.
EMSCRIPTEN_KEEPALIVE int karvelo_play(const char* path) {
    vpc::reset();
    const std::string name = path;
    vpc::set_display_title("karvelo - " + name.substr(name.rfind('/') + 1));
    char program[] = "karvelo";
    char* argv[] = {program, const_cast<char*>(path), nullptr};
    return karvelo_main(2, argv);
}

// A key pressed on the page: its KeyboardEvent.code goes in key_code first. The page calls
// these while the program waits, when no C stack may be taken for a string argument.
char key_code[32];
EMSCRIPTEN_KEEPALIVE char* karvelo_key_code() {
    return key_code;
}

// A key that the BIOS has no code for (a modifier alone) is not stored, as on a PC.
EMSCRIPTEN_KEEPALIVE void karvelo_key(int shift, int ctrl, int alt, int caps, int num) {
    key_code[sizeof key_code - 1] = 0;
    const uint16_t bios =
        web_host::web_key_code(key_code, shift != 0, ctrl != 0, alt != 0, caps != 0, num != 0);
    if (bios != 0) vpc::key_push(bios);
}

// The page stops playback for another file: Esc, as closing the window does on Linux.
EMSCRIPTEN_KEEPALIVE void karvelo_stop() {
    vpc::key_push(vpc::KEY_ESC);
}

EMSCRIPTEN_KEEPALIVE void karvelo_relayout() {
    screen->relayout();
}
}
