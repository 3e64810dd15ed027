#ifndef KARVELO_VPC_SIGNALS_H
#define KARVELO_VPC_SIGNALS_H

namespace vpc {

void install_signal_handlers();
// A descriptor the handler writes a byte to for each signal (-1: none), so that a host that
// sleeps on it wakes at once whichever thread the signal came to.
void signals_wake(int fd);
// The first stop signal (SIGINT or SIGTERM) that came since the handlers were installed; 0
// for none.
int stop_signal_received();
// Turns signals that arrived since the last call into Ctrl+C keys.
void signals_service();

}  // namespace vpc

#endif
