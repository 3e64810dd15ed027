// What a Linux user expects of a program beside what DOS had: a --help that says more than
// the banner, and an end by the signal that stopped it.
#ifndef KARVELO_LINUX_UNIX_CONVENTIONS_H
#define KARVELO_LINUX_UNIX_CONVENTIONS_H

namespace linux_host {

// The keys, the exit status and the options in brief, for after the banner and usage line.
void write_help();

// Ends the process by `signal` (SIGINT or SIGTERM) with its default action, as shells and
// loops expect of a program that a signal stopped.
[[noreturn]] void end_by_signal(int signal);

}  // namespace linux_host

#endif
