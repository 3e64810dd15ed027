#include "linux_desktop_queue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace linux_host {

void wait_for_desktop_turn() {
    // The lock lives only in the user's runtime folder: a folder others may write to would
    // let them hold it, or put a link where the lock should be.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return;
    const int folder = ::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    struct stat about = {};
    if (::fstat(folder, &about) != 0 || about.st_uid != ::getuid() ||
        (about.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(folder);
        return;
    }
    const int lock = ::openat(folder, "karvelo.lock",
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    ::close(folder);
    if (lock < 0) return;
    // Held by the open descriptor, so it goes with the process however it ends. A stop
    // signal while waiting ends the program before it has shown anything.
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
}

}  // namespace linux_host
