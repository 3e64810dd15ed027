// Several files opened at once from a file manager start one karvelo each: they play one
// after another rather than all at once, each until its key.
#ifndef KARVELO_LINUX_DESKTOP_QUEUE_H
#define KARVELO_LINUX_DESKTOP_QUEUE_H

namespace linux_host {

// Waits until no other karvelo of this user that was started this way plays, then holds the
// turn until the process ends. Without a private runtime folder (XDG_RUNTIME_DIR, the
// user's own and closed to others) there is no queue and it returns at once.
void wait_for_desktop_turn();

}  // namespace linux_host

#endif
