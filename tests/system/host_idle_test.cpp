// Playback on the real clock's rule, over a stand-in host whose time moves only as the
// program reads it or sleeps: how often the host is woken, how far the program's time may
// run ahead of it, when pictures go out, and how soon a key typed on the host is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fli_writer.h"
#include "hardware.h"
#include "machine.h"
#include "player.h"
#include "solid_frames.h"
#include "temp_file.h"
#include "video_mode.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_keyboard.h"

using testing_pc::solid_frames;
using testing_pc::TempFile;
using testing_pc::TestMachine;

namespace {

constexpr uint64_t UNIT = vpc::CLOCKS_PER_UNIT;
constexpr uint64_t MS = 1000000;
constexpr uint64_t SLICE_NS = 2 * MS;
constexpr uint64_t START_NS = 1000 * MS;  // the host's time at testing_pc::MIDDAY

// Each reading of the host's clock stands for the program's work since the last, and each
// sleep ends a little after its time, as a real one does, or now and then half-way, as one
// that a signal ends.
constexpr uint64_t READ_NS = 40;
constexpr uint64_t OVERSLEEP_NS = 5000;
constexpr int CUT_SHORT_EVERY = 7;

struct Host {
    uint64_t ns = START_NS;
    int sleeps = 0;
    int cut_short = 0;
    uint64_t worst_lead = 0;  // clocks by which the program's time was ahead at a sleep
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

void host_sleep_until_ns(uint64_t wake_ns) {
    const uint64_t now = vpc::clock_now();
    const uint64_t at = host_clock_at(host.ns);
    host.worst_lead = std::max(host.worst_lead, now > at ? now - at : 0);
    ++host.sleeps;
    if (host.sleeps % CUT_SHORT_EVERY == 0 && wake_ns > host.ns) {
        ++host.cut_short;
        host.ns += (wake_ns - host.ns) / 2;
    } else {
        host.ns = std::max(host.ns, wake_ns) + OVERSLEEP_NS;
    }
}

// The window: pictures noted at the host's time, and keys typed at given host times, seen
// when the virtual PC looks at its events.
struct Shown {
    uint64_t retrace;
    uint64_t host_ns;
};

class HostWindow : public testing_pc::RecordingDisplay {
  public:
    void show(const uint8_t* pixels, const uint8_t* dac, uint64_t clock) override {
        shown.push_back(Shown{clock, host.ns});
        RecordingDisplay::show(pixels, dac, clock);
    }
    void poll_events() override {
        while (!typed.empty() && typed.front().first <= host.ns) {
            vpc::key_push(typed.front().second);
            typed.erase(typed.begin());
        }
    }
    std::vector<Shown> shown;
    std::vector<std::pair<uint64_t, uint16_t>> typed;
};

// One frame and an empty ring frame: the picture stays and the player waits on the clock.
fli_writer::Bytes still(int16_t speed) {
    fli_writer::Animation anim;
    anim.header.speed = speed;
    anim.add_frame().chunk(CHUNK_COPY, fli_writer::Bytes(SCREEN_BYTES, 7));
    anim.add_ring();
    return anim.bytes();
}

// The player's asks: the program's clock at each, and playback ends after `until_ns`.
struct Asks {
    uint64_t until_ns = 0;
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

class HostIdle : public testing::TestWithParam<uint64_t> {
  protected:
    void SetUp() override {
        host = Host();
        asks = Asks();
        auto window = std::make_unique<HostWindow>();
        window_ = window.get();
        vpc::set_display(std::move(window));
        vpc::clock_use_host(vpc::HostTime{host_now_ns, host_sleep_until_ns, lead_ns(), SLICE_NS},
                            testing_pc::MIDDAY);
        vpc::reset();
        video_set_mode(MODE_VGA_256);
    }
    void TearDown() override { vpc::clock_use_virtual(testing_pc::MIDDAY); }
    uint64_t lead_ns() const { return GetParam(); }
    uint64_t lead() const { return lead_ns() * vpc::CLOCK_HZ / 1000000000u; }

    TestMachine pc_;
    HostWindow* window_ = nullptr;
};

}  // namespace

// No lead is the web page's rule, whose clock holds the program back instead; 2 ms is
// Linux's.
INSTANTIATE_TEST_SUITE_P(Leads, HostIdle, testing::Values(0, 2 * MS, 5 * MS),
                         [](const testing::TestParamInfo<uint64_t>& p) {
                             return std::to_string(p.param / MS) + "ms";
                         });

TEST_P(HostIdle, AStillPictureWakesTheHostOnceALeadAndTheProgramSeesEveryUnit) {
    const TempFile file(still(5));
    asks.until_ns = host.ns + 1000 * MS;
    const uint64_t start_ns = host.ns;

    EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

    // Once a unit without a lead; with one, once a lead (less the unit it overshoots by) or
    // once a slice, whichever comes first.
    const double seconds = static_cast<double>(host.ns - start_ns) / 1e9;
    const double unit_ns = 1e9 * UNIT / vpc::CLOCK_HZ;
    const double every_ns = std::max(
        unit_ns, std::min(static_cast<double>(lead_ns()) - unit_ns, static_cast<double>(SLICE_NS)));
    EXPECT_LE(host.sleeps - host.cut_short, seconds * 1e9 / every_ns * 1.02 + 10);
    // Each ask waits for the next unit: none is skipped, and none seen twice.
    for (size_t i = 2; i < asks.clocks.size(); ++i) {
        EXPECT_EQ(asks.clocks[i] / UNIT, asks.clocks[i - 1] / UNIT + 1) << "ask " << i;
    }
    EXPECT_LE(std::max(asks.worst_lead, host.worst_lead), lead());
}

TEST_P(HostIdle, PicturesGoOutAtTheirRetraceOnTheHostsClockNeverBefore) {
    const TempFile file(solid_frames(6, 2));
    asks.until_ns = host.ns + 400 * MS;

    EXPECT_EQ(play_animation(file.path().c_str(), -1, note_ask), ST_OK);

    ASSERT_GE(window_->shown.size(), 12u);
    // With a lead the host is brought up to the retrace; without, the picture goes out at
    // the first wake-up after it, within a unit.
    const uint64_t late_ns =
        lead_ns() > 0 ? OVERSLEEP_NS + 1000 : 1e9 * UNIT / vpc::CLOCK_HZ + OVERSLEEP_NS + 1000;
    for (const Shown& s : window_->shown) {
        EXPECT_GE(s.host_ns, ns_at(s.retrace));
        EXPECT_LE(s.host_ns, ns_at(s.retrace) + late_ns);
    }
    EXPECT_LE(std::max(asks.worst_lead, host.worst_lead), lead());
}

TEST_P(HostIdle, AKeyTypedOnTheHostStopsPlaybackWithinASlice) {
    for (uint64_t after_ms : {37u, 70u, 151u}) {
        SCOPED_TRACE(after_ms);
        host.ns += 7 * MS;  // a new phase against the units and slices
        const TempFile file(solid_frames(4, 5));
        const uint64_t typed_ns = host.ns + after_ms * MS;
        window_->typed = {{typed_ns, vpc::KEY_ESC}};

        EXPECT_EQ(play_until_key(file.path().c_str()), ST_OK);

        EXPECT_TRUE(window_->typed.empty());
        EXPECT_LE(host.ns, typed_ns + SLICE_NS + OVERSLEEP_NS + 100000);
        // On the program's own clock it came up to a lead later than the host saw it.
        EXPECT_LE(vpc::clock_now(), host_clock_at(typed_ns) +
                                        (SLICE_NS + 200000) * vpc::CLOCK_HZ / 1000000000u + lead());
    }
}
