/*
 * Puts the virtual PC into a known state for one test and clears it again afterwards. The
 * constructor starts the virtual clock, installs a display that records repaints and diverts
 * console text into the machine's own strings; the destructor takes the display and the sink out
 * again. That state belongs to the vpc functions, not to the object, so a second machine alive at
 * the same time would replace the first one's display and sink.
 */
#include "machine.h"

#include <algorithm>
#include <memory>

#include "vpc_console.h"
#include "vpc_heap.h"
#include "karvelo.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

namespace testing_pc {

bool RecordingDisplay::open(const std::string& t) {
    if (!available) return false;
    is_open = true;
    ++opens;
    title = t;
    return true;
}

void RecordingDisplay::close() {
    is_open = false;
    ++closes;
}

void RecordingDisplay::show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) {
    Repaint r;
    r.clock = clock;
    r.pixels.assign(pixels, pixels + 64000);
    std::copy(dac, dac + 768, r.dac.begin());
    repaints.push_back(std::move(r));
}

TestMachine::TestMachine(uint64_t start_clock) {
    vpc::clock_use_virtual(start_clock);
    auto display = std::make_unique<RecordingDisplay>();
    display_ = display.get();
    vpc::set_display(std::move(display));
    vpc::reset();
    vpc::heap_reset_budget();
    vpc::set_console_sink([this](const std::string& text) {
        output_ += text;
        std::string line = text;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines_.push_back(line);
    });
}

TestMachine::~TestMachine() {
    vpc::reset();
    vpc::set_display(std::make_unique<vpc::NoDisplay>());
    vpc::reset_console_sink();
    vpc::heap_reset_budget();
    vpc::clock_clear_events();
}

void TestMachine::press_key(uint16_t code) {
    vpc::key_push(code);
}

void TestMachine::press_key_at(uint64_t clock, uint16_t code) {
    vpc::clock_schedule(clock, [code] { vpc::key_push(code); });
}

int TestMachine::run_main(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"karvelo"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once `storage` is complete: adding a string later could move the
    // others and leave argv dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return karvelo_main(static_cast<int>(storage.size()), argv.data());
}

}  // namespace testing_pc
