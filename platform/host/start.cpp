// The host program's start-up: the virtual PC on the real clock, its display, and the
// signals that stop playback; then the program itself.
#include <string>

#include "display.h"
#include "karvelo.h"
#include "signals.h"
#include "vpc.h"
#include "vpc_clock.h"

int main(int argc, char** argv) {
    vpc::install_signal_handlers();
    vpc::clock_use_real();
    vpc::reset();
    if (argc == 2) vpc::set_display_title(std::string("karvelo - ") + argv[1]);
    return karvelo_main(argc, argv);
}
