// A virtual PC for one test: the virtual clock, a display that records every repaint,
// captured console lines, a heap budget. Built fresh for each test, torn down after.
#ifndef KARVELO_TESTS_MACHINE_H
#define KARVELO_TESTS_MACHINE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vpc_display.h"

namespace testing_pc {

struct Repaint {
    uint64_t clock;  // start of the retrace at which the picture went out
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> dac;
};

class RecordingDisplay : public vpc::Display {
  public:
    bool open(const std::string& title) override;
    void close() override;
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override;

    bool available = true;  // false: a machine without VGA
    bool is_open = false;
    int opens = 0;
    int closes = 0;
    std::string title;
    std::vector<Repaint> repaints;
};

// Midday: far from the midnight wrap unless a test asks for it.
constexpr uint64_t MIDDAY = 0x1800B0ull * 65536 / 2;

class TestMachine {
  public:
    explicit TestMachine(uint64_t start_clock = MIDDAY);
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    RecordingDisplay& display() { return *display_; }
    // Console lines as the user reads them (UTF-8), without their newline.
    const std::vector<std::string>& lines() const { return lines_; }
    // Everything written, newlines included.
    const std::string& output() const { return output_; }

    void press_key(uint16_t code);
    void press_key_at(uint64_t clock, uint16_t code);

    // The real program's entry with argv[0] "karvelo" and these arguments.
    int run_main(const std::vector<std::string>& args);

  private:
    RecordingDisplay* display_;
    std::vector<std::string> lines_;
    std::string output_;
};

}  // namespace testing_pc

#endif
