// What ends the real clock's sleeps early on Linux besides SIGINT and SIGTERM: the window's
// connection to its display server, when it has one to wait on.
#ifndef KARVELO_LINUX_INPUT_WAIT_H
#define KARVELO_LINUX_INPUT_WAIT_H

namespace linux_host {

// What the open window gives to wait on.
enum class InputWait {
    NONE,       // no window: only signals end a sleep
    FD,         // `fd` becomes readable when an event comes
    LOOK_OFTEN  // events come some other way: sleeps are kept short instead
};
// `pending`, asked before each sleep, tells whether events have been read from the
// connection already and wait in the window's own queue, where the descriptor cannot show
// them.
void wait_for_input_on(InputWait kind, int fd = -1, bool (*pending)() = nullptr);

// The descriptor of the window's connection to its display server, or -1 when it has none
// that can be waited on (window_connection.cpp).
int window_connection_fd(void* sdl_window);

// Whether something came on the window's connection since the last call: its events are
// to be read now, not at the next look.
bool input_came();

}  // namespace linux_host

#endif
