// Bytes in a file of their own for the length of a test: made in the temporary directory,
// removed when the object goes.
#ifndef KARVELO_TESTS_TEMP_FILE_H
#define KARVELO_TESTS_TEMP_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_pc {

class TempFile {
  public:
    explicit TempFile(const std::vector<uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// An empty directory, removed with whatever the test put into it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A socket bound in a directory of its own: a name that exists but that no one can open,
// not even root.
class TempSocket {
  public:
    TempSocket();
    ~TempSocket();
    TempSocket(const TempSocket&) = delete;
    TempSocket& operator=(const TempSocket&) = delete;

    const std::string& path() const { return path_; }

  private:
    TempDir dir_;
    std::string path_;
    int socket_ = -1;
};

}  // namespace testing_pc

#endif
