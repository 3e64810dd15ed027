// INT 10h video modes and the display behind them: mode 13h opens the display, any other
// mode closes it. While it is open, the picture goes to it at each retrace after video
// memory or the DAC changed.
#include <cstring>

#include "vpc_display.h"
#include "vpc_signals.h"
#include "ports_and_interrupts.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "vpc_refresh.h"
#include "vpc_vga.h"
#include "vpc_wait.h"

namespace vpc {
namespace {

constexpr uint16_t TEXT_MODE = 0x03;
constexpr uint16_t VGA_MODE = 0x13;

struct VideoState {
    std::unique_ptr<Display> display = std::make_unique<NoDisplay>();
    std::string title = "karvelo";
    uint16_t mode = TEXT_MODE;
    bool open = false;
    uint64_t retraces_seen = 0;
    bool shown_once = false;
    // Whether the program has looked for a retrace since the mode was set: until then it
    // has drawn nothing it means to show, and a program that fails before its first
    // picture leaves the screen as it was, however slowly it gets there.
    bool retrace_awaited = false;
    uint8_t shown_pixels[64000];
    uint8_t shown_dac[768];
    // Whether the picture differs from the one shown, as found at access `compared_at`:
    // the program does not run while the machine serves one access.
    uint64_t compared_at = NEVER;
    bool differs = false;
};

VideoState& video() {
    static VideoState v;
    return v;
}

void close_display() {
    VideoState& v = video();
    if (v.open) v.display->close();
    v.open = false;
}

void set_mode(uint8_t requested) {
    VideoState& v = video();
    const uint8_t mode = requested & 0x7F;
    const bool keep_memory = (requested & 0x80) != 0;
    if (mode == VGA_MODE) {
        if (!v.open && !v.display->open(v.title)) return;  // no VGA: the mode stays
        v.open = true;
        v.mode = VGA_MODE;
        if (!keep_memory) std::memset(vpc_video_memory, 0, sizeof vpc_video_memory);
        dac_load_default();
        v.retraces_seen = retraces_started(clock_now());
        v.shown_once = false;
        v.retrace_awaited = false;
        v.compared_at = NEVER;
        return;
    }
    close_display();
    v.mode = mode;
}

}  // namespace

void set_display(std::unique_ptr<Display> display) {
    close_display();
    video().display = std::move(display);
}

Display& display() {
    return *video().display;
}

void set_display_title(std::string title) {
    video().title = std::move(title);
}

uint16_t current_video_mode() {
    return video().mode;
}

void video_reset() {
    close_display();
    VideoState& v = video();
    v.mode = TEXT_MODE;
    v.shown_once = false;
}

uint16_t bios_video(IntRegs& regs) {
    VideoState& v = video();
    switch (reg_high(regs.ax)) {
        case VIDEO_SET_MODE:
            set_mode(reg_low(regs.ax));
            break;
        case VIDEO_GET_MODE:
            regs.ax = reg_word(v.mode == VGA_MODE ? 40 : 80, static_cast<uint8_t>(v.mode));
            regs.bx = static_cast<uint16_t>(regs.bx & 0x00FF);  // page 0
            break;
        default:
            break;
    }
    return 0;
}

namespace {

// Eight bytes at a time: a C library's memcmp may go a byte at a time (WebAssembly's does),
// and the picture is compared a few times a frame while the program idles.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t differ = 0;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (size_t k = 0; k < 64; k += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i + k, 8);
            std::memcpy(&y, b + i + k, 8);
            differ |= x ^ y;
        }
        if (differ != 0) return false;
    }
    for (; i < n; ++i) differ |= a[i] ^ b[i];
    return differ == 0;
}

// `fresh`: compared again whatever was found before (what the repaint itself goes by, as
// memory may change between any two looks in a test).
bool picture_differs(VideoState& v, bool fresh) {
    const uint64_t access = access_count();
    if (fresh || v.compared_at != access) {
        v.compared_at = access;
        v.differs = !v.shown_once || !same_bytes(v.shown_pixels, vpc_video_memory, 64000) ||
                    !same_bytes(v.shown_dac, dac_entries(), 768);
    }
    return v.differs;
}

}  // namespace

void video_retrace_awaited() {
    video().retrace_awaited = true;
}

uint64_t picture_due() {
    VideoState& v = video();
    if (!v.open || (!v.shown_once && !v.retrace_awaited) || !picture_differs(v, false)) {
        return NEVER;
    }
    return retrace_start(v.retraces_seen);
}

// The repaint: at most once a retrace, and only when something changed.
void video_service() {
    VideoState& v = video();
    if (!v.open) return;
    v.display->poll_events();
    const uint64_t now = clock_now();
    const uint64_t started = retraces_started(now);
    if (started == v.retraces_seen) return;
    if (!v.shown_once && !v.retrace_awaited) return;
    v.retraces_seen = started;
    if (!picture_differs(v, true)) return;
    // The program's time may be ahead of the host's: the picture goes out at its retrace.
    // A key or a signal meanwhile ends the wait at once; the picture then waits for the
    // next retrace, should the program go on.
    const uint64_t retrace = retrace_start(started - 1);
    const size_t keys = keys_waiting();
    const bool on_time = clock_catch_up(retrace, [&v, keys] {
        signals_service();
        v.display->poll_events();
        return keys_waiting() != keys;
    });
    if (!on_time) return;
    std::memcpy(v.shown_pixels, vpc_video_memory, 64000);
    std::memcpy(v.shown_dac, dac_entries(), 768);
    v.shown_once = true;
    v.differs = false;
    v.display->show(v.shown_pixels, v.shown_dac, retrace);
}

}  // namespace vpc
