// File access on the host: POSIX calls giving the results DOS's handle functions give
// (a handle above 0 or 0, byte totals, a position or -1), in the same pieces.
#include "vpc_host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform.h"

namespace {

// Only handles this layer opened are served, so a stray handle can never reach the
// program's own standard streams.
std::set<int>& open_handles() {
    static std::set<int> handles;
    return handles;
}

std::vector<uint32_t>* recorded_pieces = nullptr;

// Within the largest handle that stays positive as the player's 16-bit status-or-handle.
const int LAST_HANDLE = 0x7FFF;

bool is_ours(uint16_t handle) {
    return open_handles().count(handle) != 0;
}

// One piece, retried where POSIX moves less than asked without reaching the end, so that
// a short result means what it means on DOS: end of file or an error.
ssize_t move_piece(int fd, uint8_t* buffer, size_t piece, uint8_t function) {
    size_t done = 0;
    while (done < piece) {
        const ssize_t n = function == DOS_READ ? read(fd, buffer + done, piece - done)
                                               : write(fd, buffer + done, piece - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done == 0 ? -1 : static_cast<ssize_t>(done);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

namespace vpc {

size_t files_open() {
    return open_handles().size();
}

void record_file_pieces(std::vector<uint32_t>* pieces) {
    recorded_pieces = pieces;
}

}  // namespace vpc

uint16_t file_open(const char* path, uint8_t mode) {
    int flags;
    switch (mode & 0x07) {
        case 0:
            flags = O_RDONLY;
            break;
        case 1:
            flags = O_WRONLY;
            break;
        case 2:
            flags = O_RDWR;
            break;
        default:
            return 0;
    }
    // Without O_NONBLOCK, opening a named pipe would wait for a writer, with no way for a
    // key to stop it.
    int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;

    // Only plain files: DOS opens no directory, and a pipe, socket or terminal can neither
    // be read as a file nor seeked back to the second frame.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return 0;
    }
    // 0 means "no handle" to the caller, so a free descriptor 0 is never handed out.
    if (fd == 0) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        if (moved < 0) return 0;
        fd = moved;
    }
    if (fd > LAST_HANDLE) {
        close(fd);
        return 0;
    }
    open_handles().insert(fd);
    return static_cast<uint16_t>(fd);
}

void file_close(uint16_t handle) {
    if (!is_ours(handle)) return;
    open_handles().erase(handle);
    close(handle);
}

int32_t file_transfer(uint16_t handle, FarPtr buffer, int32_t count, uint8_t function) {
    int32_t total = 0;
    if (function != DOS_READ && function != DOS_WRITE) return 0;
    while (count > 0) {
        const uint16_t piece = count > FILE_PIECE ? FILE_PIECE : static_cast<uint16_t>(count);
        if (!is_ours(handle)) break;
        if (recorded_pieces != nullptr) recorded_pieces->push_back(piece);
        const ssize_t moved = move_piece(handle, buffer, piece, function);
        if (moved < 0) break;
        total += static_cast<int32_t>(moved);
        count -= static_cast<int32_t>(moved);
        if (moved < piece) break;
        buffer = far_advance(buffer, piece);
    }
    return total;
}

int32_t file_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    if (!is_ours(handle)) return -1;
    int from;
    switch (whence) {
        case SEEK_FROM_START:
            from = SEEK_SET;
            break;
        case SEEK_FROM_CURRENT:
            from = SEEK_CUR;
            break;
        case SEEK_FROM_END:
            from = SEEK_END;
            break;
        default:
            return -1;
    }
    const off_t position = lseek(handle, offset, from);
    if (position < 0 || position > 0x7FFFFFFF) return -1;
    return static_cast<int32_t>(position);
}

int32_t file_tell(uint16_t handle) {
    return file_seek(handle, 0, SEEK_FROM_CURRENT);
}
