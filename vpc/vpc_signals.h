#ifndef KARVELO_VPC_SIGNALS_H
#define KARVELO_VPC_SIGNALS_H

namespace vpc {

void install_signal_handlers();
// A descriptor the handler writes a byte to for each signal (-1: none), so that a host that
// sleeps on it wakes at once whichever thread the signal came to.
void signals_wake(int fd);
// Turns signals that arrived since the last call into Ctrl+C keys.
void signals_service();

}  // namespace vpc

#endif
