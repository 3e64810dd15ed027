// Playback on the real clock's rule, over a stand-in host whose time moves only as the
// program reads it or sleeps: the host sleeps until something is due (a frame's time, a
// retrace the program waits for, a picture's retrace) or until a key or a signal comes, and
// the program's time may run ahead of the host's by up to the lead, never further.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fli_writer.h"
#include "hardware.h"
#include "machine.h"
#include "player.h"
#include "vpc_signals.h"
#include "solid_frames.h"
#include "temp_file.h"
#include "video_mode.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"
#include "vpc_refresh.h"

using testing_pc::solid_frames;
using testing_pc::TempFile;
using testing_pc::TestMachine;

namespace {

constexpr uint64_t UNIT = vpc::CLOCKS_PER_UNIT;
constexpr uint64_t MS = 1000000;
constexpr uint64_t SLICE_NS = 1000 * MS;
constexpr uint64_t START_NS = 1000 * MS;  // the host's time at testing_pc::MIDDAY

// Each reading of the host's clock stands for the program's work since the last, and each
// sleep ends a little after its time, as a real one does, or now and then half-way, as one
// that something uninteresting ends (a mouse moving over the window). Input ends it at the
// moment it comes.
constexpr uint64_t READ_NS = 40;
constexpr uint64_t OVERSLEEP_NS = 5000;
constexpr int CUT_SHORT_EVERY = 7;

// A page has no signals: there the cases are keys alone.
#ifdef __EMSCRIPTEN__
constexpr bool WITH_SIGNALS = false;
#else
constexpr bool WITH_SIGNALS = true;
#endif

struct Host {
    uint64_t ns = START_NS;
    int sleeps = 0;
    int cut_short = 0;
    uint64_t worst_lead = 0;  // clocks by which the program's time was ahead at a sleep
    std::vector<std::pair<uint64_t, uint16_t>> typed;  // keys, at host times
    std::vector<uint64_t> signals;                     // SIGTERMs, at host times
};
Host host;

uint64_t host_now_ns() {
    host.ns += READ_NS;
    return host.ns;
}

uint64_t host_clock_at(uint64_t ns) {
    return testing_pc::MIDDAY + static_cast<uint64_t>(static_cast<vpc::uint128>(ns - START_NS) *
                                                      vpc::CLOCK_HZ / 1000000000u);
}

uint64_t ns_at(uint64_t clock) {
    return START_NS + static_cast<uint64_t>(static_cast<vpc::uint128>(clock - testing_pc::MIDDAY) *
                                            1000000000u / vpc::CLOCK_HZ);
}

uint64_t next_input_ns() {
    uint64_t next = UINT64_MAX;
    if (!host.typed.empty()) next = host.typed.front().first;
    if (!host.signals.empty()) next = std::min(next, host.signals.front());
    return next;
}

void host_sleep_until_ns(uint64_t wake_ns) {
    const uint64_t now = vpc::clock_now();
    const uint64_t at = host_clock_at(host.ns);
    host.worst_lead = std::max(host.worst_lead, now > at ? now - at : 0);
    ++host.sleeps;
    const uint64_t input = next_input_ns();
    if (input < wake_ns) {
        host.ns = std::max(host.ns, input);
    } else if (host.sleeps % CUT_SHORT_EVERY == 0 && wake_ns > host.ns) {
        ++host.cut_short;
        host.ns += (wake_ns - host.ns) / 2;
    } else {
        host.ns = std::max(host.ns, wake_ns) + OVERSLEEP_NS;
    }
    // A signal's handler runs as it comes, whatever the program is doing.
    while (!host.signals.empty() && host.signals.front() <= host.ns) {
        host.signals.erase(host.signals.begin());
        raise(SIGTERM);
    }
}

// What fine_clock() reads at clock `c`, tick count and timer taken at the same moment.
uint64_t reading_at(uint64_t c) {
    const uint64_t count = 65536 - c % 65536;  // 65,536 reads as 0000h
    const uint64_t high = (count & 0xFFFF) >> 8;
    return (c / 65536 % vpc::TICKS_PER_DAY) * 256 + ((256 - high) & 0xFF);
}

// The first clock at which fine_clock() reads `target` or more.
uint64_t first_clock_reading(uint64_t target) {
    uint64_t c = (target - 2) * UNIT;
    while (reading_at(c) < target) ++c;
    return c;
}

// The player's asks: the program's clock at each, and playback ends after `until_ns`.
struct Asks {
    uint64_t until_ns = UINT64_MAX;
    std::vector<uint64_t> clocks;
    uint64_t worst_lead = 0;
};
Asks asks;

int16_t note_ask(int16_t shown, int16_t frames, int16_t passes) {
    const uint64_t now = vpc::clock_now();
    const uint64_t at = host_clock_at(host.ns);
    asks.worst_lead = std::max(asks.worst_lead, now > at ? now - at : 0);
    asks.clocks.push_back(now);
    if (host.ns >= asks.until_ns) return 0;
    return stop_on_key(shown, frames, passes);
}

// The window: pictures noted at the host's time and the program's, and keys typed on the
// host, seen when the virtual PC looks at its events.
struct Shown {
    uint64_t retrace;
    uint64_t host_ns;
    uint64_t program_clock;
    size_t asks_before;
};

class HostWindow : public testing_pc::RecordingDisplay {
  public:
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override {
        shown.push_back(Shown{clock, host.ns, vpc::clock_now(), asks.clocks.size()});
        RecordingDisplay::show(pixels, dac, clock);
    }
    void poll_events() override {
        while (!host.typed.empty() && host.typed.front().first <= host.ns) {
            vpc::key_push(host.typed.front().second);
            host.typed.erase(host.typed.begin());
        }
    }
    std::vector<Shown> shown;
};

// One frame and an empty ring frame: the picture stays and the player waits on the clock.
fli_writer::Bytes one_frame(int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 7));
    anim.add_ring();
    return anim.bytes();
}

// Frame 1 and a ring frame that draws it again, whole, after its retrace.
fli_writer::Bytes redrawn_frame(int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 7));
    anim.add_ring().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 7));
    return anim.bytes();
}

// A frame count of 0: frame 1 stays, and the player asks for a key and nothing else.
fli_writer::Bytes still_picture() {
    fli_writer::Animation anim;
    anim.header.speed = 5;
    anim.header.frames = 0;
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 9));
    return anim.bytes();
}

class HostIdle : public testing::TestWithParam<uint64_t> {
  protected:
    void SetUp() override {
        host = Host();
        asks = Asks();
        auto window = std::make_unique<HostWindow>();
        window_ = window.get();
        vpc::set_display(std::move(window));
        if (WITH_SIGNALS) vpc::install_signal_handlers();
        vpc::clock_use_host(vpc::HostTime{host_now_ns, host_sleep_until_ns, lead_ns(), SLICE_NS},
                            testing_pc::MIDDAY);
        vpc::reset();
        video_set_mode(MODE_VGA_256);
    }
    void TearDown() override {
        vpc::clock_use_virtual(testing_pc::MIDDAY);
        vpc::signals_service();
        vpc::keyboard_reset();
        if (WITH_SIGNALS) {
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
        }
    }
    uint64_t lead_ns() const { return GetParam(); }
    uint64_t lead() const { return lead_ns() * vpc::CLOCK_HZ / 1000000000u; }
    void expect_lead_kept() const { EXPECT_LE(std::max(asks.worst_lead, host.worst_lead), lead()); }

    TestMachine pc_;
    HostWindow* window_ = nullptr;
};

}  // namespace

// No lead holds the program's time to the host's; a second is Linux's and the web page's.
INSTANTIATE_TEST_SUITE_P(Leads, HostIdle, testing::Values(0, 1000 * MS),
                         [](const testing::TestParamInfo<uint64_t>& p) {
                             return std::to_string(p.param / MS) + "ms";
                         });

TEST_P(HostIdle, AWaitSleepsOnceAndEndsAtItsDueMomentNeverBefore) {
    const TempFile file(one_frame(5));
    asks.until_ns = host.ns + 3000 * MS;

    EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

    // One ask a frame: the first poll after it sleeps to the moment the clock first reads
    // the target. Had it woken early, it would have asked again; late, the next frame's
    // interval would be longer. Each interval is the speed's 325 units, to the clock.
    const size_t frames = asks.clocks.size();
    ASSERT_GE(frames, 40u);
    const uint64_t late = lead_ns() > 0 ? 0 : OVERSLEEP_NS * vpc::CLOCK_HZ / 1000000000u + 2;
    for (size_t i = 3; i < frames; ++i) {
        // The ask before this one began at the end of the previous wait, which read the
        // clock there; this one at the end of the wait for that reading plus the interval.
        const uint64_t due = first_clock_reading(reading_at(asks.clocks[i - 1]) + 325);
        EXPECT_GE(asks.clocks[i], due) << "ask " << i;
        EXPECT_LE(asks.clocks[i], due + late) << "ask " << i;
    }
    // The ring frames change nothing: no picture after frame 1's (the black of the mode
    // set may come before it), and about a sleep a frame.
    ASSERT_LE(window_->shown.size(), 2u);
    EXPECT_LE(window_->shown.back().asks_before, 2u);
    EXPECT_LE(host.sleeps - 2 * host.cut_short, static_cast<int>(frames) + 3);
    expect_lead_kept();
}

TEST_P(HostIdle, FramesThatLeaveThePictureAsItIsWakeOnlyForThemAndSendNothing) {
    const TempFile file(redrawn_frame(5));
    asks.until_ns = host.ns + 3000 * MS;

    EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

    const int frames = static_cast<int>(asks.clocks.size());
    ASSERT_GE(frames, 40);
    // Frame 1's picture (and the black of the mode set before it), nothing for the ring
    // frames; without a lead a wake-up for each frame's time and one for its retrace.
    ASSERT_LE(window_->shown.size(), 2u);
    EXPECT_LE(window_->shown.back().asks_before, 2u);
    // With a lead, the program runs on through frames that show nothing: the host wakes
    // about twice a second, not once a frame.
    if (lead_ns() > 0) {
        EXPECT_LE(host.sleeps - 2 * host.cut_short, 3 * 2 + 3);
    } else {
        EXPECT_LE(host.sleeps - 2 * host.cut_short, 2 * frames + 3);
    }
    expect_lead_kept();
}

TEST_P(HostIdle, AWaitThatOnlyReadsTheClockSleepsAsWell) {
    const TempFile file(one_frame(5));
    asks.until_ns = host.ns + 2000 * MS;

    // An `until` that never looks at the keys: the waits poll the fine clock alone.
    EXPECT_EQ(play_animation(file.path().c_str(), -1,
                             [](int16_t, int16_t, int16_t) -> int16_t {
                                 asks.clocks.push_back(vpc::clock_now());
                                 return host.ns < asks.until_ns;
                             }),
              ST_OK);

    const size_t frames = asks.clocks.size();
    ASSERT_GE(frames, 25u);
    EXPECT_LE(host.sleeps - 2 * host.cut_short, static_cast<int>(frames) + 3);
    expect_lead_kept();
}

TEST_P(HostIdle, AWaitAcrossMidnightEndsOnTime) {
    // Shortly before midnight, the fine clock starting again from 0 on the way: with frames
    // that wait for their retrace, at some starts (a retrace apart) midnight falls between a
    // wait's end and the next wait, whose target is then still in the day before.
    for (uint64_t before_ms = 300; before_ms < 1700; before_ms += 14) {
        SCOPED_TRACE(before_ms);
        asks = Asks();
        host.sleeps = 0;
        host.cut_short = 0;
        vpc::clock_use_host(vpc::HostTime{host_now_ns, host_sleep_until_ns, lead_ns(), SLICE_NS},
                            vpc::CLOCKS_PER_DAY - before_ms * vpc::CLOCK_HZ / 1000);
        vpc::reset();
        video_set_mode(MODE_VGA_256);
        const TempFile file(solid_frames(4, 5));
        asks.until_ns = host.ns + (before_ms + 300) * MS;

        EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

        ASSERT_GE(asks.clocks.size(), 6u);
        EXPECT_GT(asks.clocks.back(), vpc::CLOCKS_PER_DAY);
        // Each ask comes after a frame drawn at the first retrace after its time: every
        // interval is the speed's to within a retrace, neither a day long nor cut short.
        const uint64_t refresh = vpc::retrace_start(1) - vpc::retrace_start(0);
        for (size_t i = 3; i < asks.clocks.size(); ++i) {
            const uint64_t interval = asks.clocks[i] - asks.clocks[i - 1];
            EXPECT_GE(interval, 325 * UNIT - refresh) << "ask " << i;
            EXPECT_LE(interval, 325 * UNIT + refresh) << "ask " << i;
        }
        EXPECT_LE(host.sleeps - 2 * host.cut_short, 3 * static_cast<int>(asks.clocks.size()) + 3);
    }
}

TEST_P(HostIdle, AStillPictureSleepsUntilAKeyOrASignal) {
    struct Case {
        const char* what;
        bool signal;
    };
    for (const Case c : {Case{"key", false}, Case{"signal", true}}) {
        if (c.signal && !WITH_SIGNALS) continue;
        SCOPED_TRACE(c.what);
        asks = Asks();
        host.sleeps = 0;
        host.cut_short = 0;
        const TempFile file(still_picture());
        const uint64_t input_ns = host.ns + 5300 * MS;
        if (c.signal) {
            host.signals = {input_ns};
        } else {
            host.typed = {{input_ns, vpc::KEY_ESC}};
        }

        EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

        // Frame 1 drawn, then a sleep a slice at most, and the stop at the input's moment.
        EXPECT_LE(host.sleeps - host.cut_short, 5300 * MS / SLICE_NS + 4);
        EXPECT_LE(asks.clocks.size(), static_cast<size_t>(host.sleeps) + 4);
        EXPECT_GE(host.ns, input_ns);
        EXPECT_LE(host.ns, input_ns + 100000);
        EXPECT_EQ(vpc::keys_waiting(), 0u);
        expect_lead_kept();
    }
}

TEST_P(HostIdle, PicturesGoOutAtTheFirstRetraceAfterTheirFrameNeverBefore) {
    for (int16_t speed : {0, 1, 2, 5, 20}) {
        SCOPED_TRACE(speed);
        asks = Asks();
        window_->shown.clear();
        const TempFile file(solid_frames(6, speed));
        asks.until_ns = host.ns + 1500 * MS;

        EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

        ASSERT_GE(window_->shown.size(), 5u);
        for (size_t i = 0; i < window_->shown.size(); ++i) {
            SCOPED_TRACE(i);
            const Shown& s = window_->shown[i];
            // On the host's clock: at its retrace, never before, and within a sleep's
            // overshoot after it.
            EXPECT_GE(s.host_ns, ns_at(s.retrace));
            EXPECT_LE(s.host_ns, ns_at(s.retrace) + OVERSLEEP_NS + 1000);
            // On the program's: at the first retrace after the frame was drawn (the ask
            // before the picture came right after the drawing), and the program had not
            // gone past it.
            EXPECT_LT(s.program_clock, vpc::next_retrace_start(s.retrace));
            if (s.asks_before > 0) {
                EXPECT_EQ(s.retrace, vpc::next_retrace_start(asks.clocks[s.asks_before - 1]));
            }
        }
        expect_lead_kept();
    }
}

TEST_P(HostIdle, AnAnimationWakesTheHostAboutOnceAFrame) {
    const TempFile file(solid_frames(8, 5));
    asks.until_ns = host.ns + 2000 * MS;

    EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

    // With a lead, the frame's time and its retrace come within the wake-up for the
    // picture; without, each is a sleep of its own.
    const int frames = static_cast<int>(window_->shown.size());
    ASSERT_GE(frames, 25);
    const int per_frame = lead_ns() > 0 ? 1 : 3;
    EXPECT_LE(host.sleeps - 2 * host.cut_short, per_frame * frames + 3);
    expect_lead_kept();
}

TEST_P(HostIdle, AKeyOrASignalEndsAnySleepAtOnce) {
    // Typed at moments that fall in every kind of sleep: towards a frame's time, a retrace,
    // a picture's retrace, and across a still picture.
    for (int16_t speed : {2, 5, 40}) {
        for (uint64_t after_us : {37013u, 70001u, 151777u, 403333u}) {
            for (bool by_signal : {false, true}) {
                if (by_signal && !WITH_SIGNALS) continue;
                SCOPED_TRACE(std::to_string(speed) + " " + std::to_string(after_us) +
                             (by_signal ? " signal" : " key"));
                host.ns += 7 * MS;  // a new phase against the frames and retraces
                const TempFile file(solid_frames(4, speed));
                const uint64_t input_ns = host.ns + after_us * 1000;
                if (by_signal) {
                    host.signals = {input_ns};
                } else {
                    host.typed = {{input_ns, vpc::KEY_ESC}};
                }

                EXPECT_EQ(play_until_key(file.path().c_str()), ST_OK);

                EXPECT_TRUE(host.typed.empty() && host.signals.empty());
                // The sleep ends at once; a program that is waiting for a retrace then, not
                // asking for keys, sees the key once it has drawn its frame, as on a PC.
                const uint64_t refresh = vpc::retrace_start(1) - vpc::retrace_start(0);
                EXPECT_LE(host.ns,
                          input_ns + ns_at(testing_pc::MIDDAY + refresh) - START_NS + 100000);
                // On the program's own clock it came up to a lead later than the host saw
                // it.
                EXPECT_LE(vpc::clock_now(), host_clock_at(input_ns) + refresh + 200 + lead());
                EXPECT_EQ(vpc::keys_waiting(), 0u);
            }
        }
    }
}
