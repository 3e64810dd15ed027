// Runs DOS commands in DOSBox, headless, with a fresh folder mounted as C: and the DOS
// programs copied into it; the folder goes when the run is destroyed.
#ifndef KARVELO_TESTS_DOS_DOSBOX_RUN_H
#define KARVELO_TESTS_DOS_DOSBOX_RUN_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dos_testing {

class DosboxRun {
  public:
    DosboxRun();
    ~DosboxRun();
    DosboxRun(const DosboxRun&) = delete;
    DosboxRun& operator=(const DosboxRun&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    void put_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // The file's bytes; empty when it does not exist.
    std::vector<uint8_t> file(const std::string& name) const;
    std::string text(const std::string& name) const;

    // Runs the commands in order, then leaves DOSBox; false if it failed or ran out of time.
    // `cycles` is DOSBox's setting: "max" for tests, its own default for measurements.
    bool run(const std::vector<std::string>& commands, const std::string& cycles = "max",
             int seconds = 120) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace dos_testing

#endif
