// What the web platform adds to the virtual PC, under node: KeyboardEvent.code onto the BIOS
// keys, and the real clock's waits, which must give the JavaScript event loop its turn and
// give back the time the browser slept past them.
#include <emscripten.h>
#include <gtest/gtest.h>

#include "machine.h"
#include "host_clock.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "web_keys.h"

namespace {

struct KeyCase {
    const char* code;
    bool shift, ctrl, alt, caps;
    uint16_t bios;
};

}  // namespace

TEST(WebKeys, CodesGoInAsThePcKeyInThatPlace) {
    const KeyCase cases[] = {
        {"KeyA", false, false, false, false, 0x1E61},
        {"KeyA", true, false, false, false, 0x1E41},
        {"KeyA", false, false, false, true, 0x1E41},
        {"KeyZ", false, true, false, false, 0x2C1A},
        {"KeyQ", false, false, true, false, 0x1000},
        {"Digit1", false, false, false, false, 0x0231},
        {"Digit9", true, false, false, false, 0x0A28},
        {"Digit0", false, false, false, false, 0x0B30},
        {"Digit5", false, false, false, true, 0x0635},
        {"F1", false, false, false, false, 0x3B00},
        {"F10", false, false, true, false, 0x7100},
        {"F12", true, false, false, false, 0x8800},
        {"Enter", false, false, false, false, 0x1C0D},
        {"NumpadEnter", false, false, true, false, 0xA600},
        {"Escape", false, false, false, false, 0x011B},
        {"Space", false, false, false, false, 0x3920},
        {"Backspace", false, true, false, false, 0x0E7F},
        {"Tab", true, false, false, false, 0x0F00},
        {"Minus", false, false, false, false, 0x0C2D},
        {"Equal", true, false, false, false, 0x0D2B},
        {"BracketLeft", false, false, false, false, 0x1A5B},
        {"BracketRight", false, false, false, false, 0x1B5D},
        {"Backslash", false, false, false, false, 0x2B5C},
        {"Semicolon", true, false, false, false, 0x273A},
        {"Quote", false, false, false, false, 0x2827},
        {"Backquote", false, false, false, false, 0x2960},
        {"Comma", false, false, false, false, 0x332C},
        {"Period", false, false, false, false, 0x342E},
        {"Slash", false, false, false, false, 0x352F},
        {"ArrowUp", false, false, false, false, 0x4800},
        {"ArrowDown", false, true, false, false, 0x9100},
        {"ArrowLeft", false, false, false, false, 0x4B00},
        {"ArrowRight", false, false, true, false, 0x9D00},
        {"Home", false, false, false, false, 0x4700},
        {"End", false, false, false, false, 0x4F00},
        {"PageUp", false, false, false, false, 0x4900},
        {"PageDown", false, false, false, false, 0x5100},
        {"Insert", false, false, false, false, 0x5200},
        {"Delete", false, false, false, false, 0x5300},
        // Modifiers alone, keys the BIOS table has no code for, and names that only look
        // like a key's.
        {"ShiftLeft", true, false, false, false, 0},
        {"ControlRight", false, true, false, false, 0},
        {"AltLeft", false, false, true, false, 0},
        {"CapsLock", false, false, false, true, 0},
        {"MetaLeft", false, false, false, false, 0},
        {"F13", false, false, false, false, 0},
        {"F0", false, false, false, false, 0},
        {"F1x", false, false, false, false, 0},
        {"Key", false, false, false, false, 0},
        {"KeyAB", false, false, false, false, 0},
        {"Keya", false, false, false, false, 0},
        {"Digit", false, false, false, false, 0},
        {"", false, false, false, false, 0},
        {"Digit1", false, true, false, false, 0},  // Ctrl+1: no character, as on a PC
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(web_host::web_key_code(c.code, c.shift, c.ctrl, c.alt, c.caps, false), c.bios)
            << c.code << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt << " caps "
            << c.caps;
    }
}

// The keypad follows Num Lock as a PC's BIOS does: cursor keys without it, digits with it.
TEST(WebKeys, TheKeypadFollowsNumLock) {
    struct KeypadCase {
        const char* code;
        bool num_lock;
        uint16_t bios;
    };
    const KeypadCase cases[] = {
        {"Numpad1", false, 0x4F00},
        {"Numpad1", true, 0x4F31},
        {"Numpad0", false, 0x5200},
        {"Numpad0", true, 0x5230},
        {"Numpad9", true, 0x4939},
        {"NumpadDecimal", true, 0x532E},
        {"NumpadAdd", false, 0x4E2B},
        {"NumpadSubtract", true, 0x4A2D},
        {"NumpadMultiply", false, 0x372A},
        {"NumpadDivide", false, 0xE02F},
        {"Numpad5", false, 0x4CF0},  // stored; INT 16h 00h/01h drop it, as a PC BIOS does
        {"NumpadX", true, 0},
        {"Numpad10", true, 0},
    };
    for (const KeypadCase& c : cases) {
        const uint16_t code =
            web_host::web_key_code(c.code, false, false, false, false, c.num_lock);
        EXPECT_EQ(code, c.bios) << c.code << " num lock " << c.num_lock;
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void test_press_esc() {
    vpc::key_push(vpc::KEY_ESC);
}

class WebClock : public ::testing::Test {
  protected:
    void SetUp() override { host::clock_use_real(); }
    void TearDown() override { vpc::clock_use_virtual(testing_pc::MIDDAY); }
    testing_pc::TestMachine pc_;
};

TEST_F(WebClock, AWaitLetsTheEventLoopRunAndEndsNoEarlierThanItsTime) {
    EM_ASM({
        Module.turns = 0;
        setTimeout(
            function() { Module.turns++; }, 0);
    });
    const uint64_t start = vpc::clock_now();
    // 20 ms beyond the time the program may run ahead of the page without yielding.
    const uint64_t until =
        start + host::REAL_LEAD_NS * vpc::CLOCK_HZ / 1000000000u + vpc::CLOCK_HZ / 50;
    vpc::idle_until(until);
    EXPECT_GE(vpc::clock_now(), until);
    EXPECT_EQ(EM_ASM_INT({ return Module.turns; }), 1);
}

TEST_F(WebClock, AKeyFromTheEventLoopEndsAWaitForOne) {
    EM_ASM({
        setTimeout(
            function() {
                Module._test_press_esc();
                if (Module.wake) Module.wake();
            },
            5);
    });
    IntRegs regs = {};
    regs.ax = 0x0000;  // INT 16h: wait for a key and take it
    vpc::bios_keyboard(regs);
    EXPECT_EQ(regs.ax, vpc::KEY_ESC);
}

namespace {

// The page's own clock, as the web clock reads it (performance.now() in a browser).
double page_ns() {
    return emscripten_get_now() * 1e6;
}

}  // namespace

TEST_F(WebClock, TimeTheBrowserSleptPastComesBackOneWaitAtATimeWithoutYielding) {
    const uint64_t start = host::real_clock_ns();
    host::real_sleep_until_ns(start + 100000);  // 0.1 ms: the browser is given a whole step
    const uint64_t woke = host::real_clock_ns();
    const double page = page_ns();
    EXPECT_GE(woke, start + 100000);
    EXPECT_LE(static_cast<double>(woke), page);

    // The page is ahead; waits up to where it was end at once, each at its own time.
    EM_ASM({
        Module.turns = 0;
        setTimeout(
            function() { Module.turns++; }, 0);
    });
    int waits = 0;
    for (uint64_t t = woke + 50000; static_cast<double>(t) <= page; t += 50000) {
        host::real_sleep_until_ns(t);
        EXPECT_GE(host::real_clock_ns(), t);
        ++waits;
    }
    EXPECT_GT(waits, 0);
    EXPECT_EQ(EM_ASM_INT({ return Module.turns; }), 0);
    EXPECT_LE(static_cast<double>(host::real_clock_ns()), page_ns());
}
