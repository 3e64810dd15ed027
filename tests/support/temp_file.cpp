/*
 * Creates uniquely named files, directories and sockets and removes them in the destructors.
 * mkstemp and mkdtemp write the chosen name over the template in path_, so path() is the real name
 * once construction succeeds. Failures throw.
 */
#include "temp_file.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testing_pc {

namespace {

std::string temp_template() {
    return (std::filesystem::temp_directory_path() / "karvelo-test-XXXXXX").string();
}

}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& bytes) : path_(temp_template()) {
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done; empty input skips it and
    // leaves an empty file.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            // A constructor that throws gets no destructor call, so the file is removed here.
            unlink(path_.c_str());
            throw std::runtime_error("cannot write a temporary file");
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
}

TempFile::~TempFile() {
    unlink(path_.c_str());
}

TempDir::TempDir() : path_(temp_template()) {
    if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot make a directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TempSocket::TempSocket() : path_(dir_.path() + "/socket") {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps room for the terminating zero that strcpy adds.
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::strcpy(address.sun_path, path_.c_str());
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (socket_ >= 0) close(socket_);
        throw std::runtime_error("cannot make a socket");
    }
}

TempSocket::~TempSocket() {
    // Closing leaves the socket's name on disk; dir_, destroyed after this body, removes it.
    close(socket_);
}

}  // namespace testing_pc
