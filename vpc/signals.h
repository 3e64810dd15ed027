#ifndef KARVELO_VPC_SIGNALS_H
#define KARVELO_VPC_SIGNALS_H

namespace vpc {

void install_signal_handlers();
// Turns signals that arrived since the last call into Ctrl+C keys.
void signals_service();

}  // namespace vpc

#endif
