// The host program's start-up: the virtual PC on the real clock, its window, and the
// signals that stop playback; then the program itself.
#include <memory>
#include <string>

#include "display.h"
#include "karvelo.h"
#include "sdl_display.h"
#include "signals.h"
#include "vpc.h"
#include "vpc_clock.h"

int main(int argc, char** argv) {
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
