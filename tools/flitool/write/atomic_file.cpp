#include "write/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace {

std::string reason() {
    return std::strerror(errno);
}

// Writes all of `bytes` at the descriptor's position; false with errno set when it cannot.
bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, bool sync) {
    std::error_code ignored;
    // Through a symbolic link to the file it names, so that the link stays a link.
    std::filesystem::path target = std::filesystem::weakly_canonical(path, ignored);
    if (target.empty()) target = path;
    const auto status = std::filesystem::status(target, ignored);
    if (std::filesystem::is_directory(status))
        throw ToolError(path + ": is a directory; name a file to write");
    // Renaming over a device or a pipe would replace it, not write to it.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw ToolError(path + ": not a regular file; name a new file, or one to replace");
    const std::filesystem::path folder = target.parent_path();
    // Hidden and marked as partial, so an interrupted run never leaves a file that looks done.
    std::string name = ".";
    name += target.filename().string();
    name += ".partial-XXXXXX";
    std::string temp = (folder / name).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw ToolError(path + ": cannot write here: " + reason_and_way(errno, true));

    // A file replaced keeps its permissions; a new one gets what the umask allows.
    mode_t mode = 0;
    struct stat old;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes);
    ok = ok && (!sync || fsync(fd) == 0);
    const int saved = errno;
    ok = (close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return;
    const std::string why = std::strerror(ok ? errno : saved);
    unlink(temp.c_str());
    throw ToolError(path + ": cannot write: " + why);
}

void write_file_in_place(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Without blocking, so that a pipe or a device named as the output is refused, not waited on.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return write_file_atomically(path, bytes, false);
        if (errno == EISDIR) throw ToolError(path + ": is a directory");
        throw ToolError(path + ": cannot write: " + reason());
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw ToolError(path + ": not a regular file");
    }
    const int flags = fcntl(fd, F_GETFL);
    int error = 0;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0 ||
        !write_all(fd, bytes)) {
        error = errno;
        // Empty again, as it was given, where that can still be done.
        [[maybe_unused]] const int emptied = ftruncate(fd, 0);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw ToolError(path + ": cannot write: " + std::strerror(error));
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw ToolError(folder + ": " + reason());
    const bool ok = syncfs(fd) == 0;
    const int saved = errno;
    close(fd);
    if (!ok) throw ToolError(folder + ": cannot sync: " + std::strerror(saved));
}
