// The host program's start-up: the virtual PC on the real clock, its window, and the
// signals that stop playback; then the program itself. Here alone, as Linux programs do, it
// answers --help and --version; the DOS program knows no options.
#include <memory>
#include <string>
#include <string_view>

#include "display.h"
#include "karvelo.h"
#include "platform.h"
#include "sdl_display.h"
#include "signals.h"
#include "vpc.h"
#include "real_clock.h"
#include "vpc_clock.h"

int main(int argc, char** argv) {
    if (argc == 2) {
        const std::string_view option = argv[1];
        // Without a file the program gives its banner and usage, and touches no display.
        if (option == "--help" || option == "-h") return karvelo_main(1, argv);
        if (option == "--version") {
            write_line("karvelo " KARVELO_VERSION);
            return 0;
        }
    }
    vpc::install_signal_handlers();
    vpc::clock_use_real();
    vpc::set_display(std::make_unique<vpc::SdlDisplay>());
    vpc::reset();
    if (argc == 2) vpc::set_display_title(std::string("karvelo - ") + argv[1]);
    const int status = karvelo_main(argc, argv);
    // Whatever road the program took, no window outlives it.
    vpc::set_display(std::make_unique<vpc::NoDisplay>());
    return status;
}
