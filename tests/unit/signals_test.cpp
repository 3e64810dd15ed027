// Signals as keys, and the Linux real clock's sleep: on time, never before, and ended at once
// by a signal (to whichever thread it comes) or by something arriving on the window's
// connection.
#include "vpc_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "linux_input_wait.h"
#include "host_clock.h"
#include "vpc.h"
#include "vpc_keyboard.h"

namespace {

uint16_t take_key() {
    IntRegs regs = {};
    regs.ax = 0x0000;
    vpc::bios_keyboard(regs);
    return regs.ax;
}

}  // namespace

TEST(Signals, InterruptAndTerminateBecomeCtrlC) {
    vpc::keyboard_reset();
    vpc::install_signal_handlers();
    for (int sig : {SIGINT, SIGTERM}) {
        raise(sig);
        vpc::signals_service();
        ASSERT_EQ(vpc::keys_waiting(), 1u) << sig;
        EXPECT_EQ(take_key(), vpc::KEY_CTRL_C);
    }
    // Two before anyone looks: one key.
    raise(SIGINT);
    raise(SIGTERM);
    vpc::signals_service();
    vpc::signals_service();
    EXPECT_EQ(vpc::keys_waiting(), 1u);
    vpc::keyboard_reset();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

namespace {

constexpr uint64_t MS = 1000000;
// Far longer than anything the cases wait for: a sleep that runs its length has missed
// what should have ended it.
constexpr uint64_t LONG_NS = 5000 * MS;

class RealSleep : public testing::Test {
  protected:
    void SetUp() override {
        vpc::keyboard_reset();
        vpc::install_signal_handlers();
        host::real_clock_start();
    }
    void TearDown() override {
        linux_host::wait_for_input_on(linux_host::InputWait::NONE);
        vpc::signals_service();
        vpc::keyboard_reset();
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }
};

}  // namespace

TEST_F(RealSleep, EndsNoEarlierThanItsTime) {
    for (uint64_t ns : {0 * MS, 1 * MS, 30 * MS}) {
        const uint64_t wake = host::real_clock_ns() + ns;
        host::real_sleep_until_ns(wake);
        EXPECT_GE(host::real_clock_ns(), wake);
    }
}

TEST_F(RealSleep, ASignalToAnyThreadEndsItAtOnceAndBecomesCtrlC) {
    const uint64_t start = host::real_clock_ns();
    // From another thread, which the process's signal may well be delivered to.
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(getpid(), SIGTERM);
    });
    host::real_sleep_until_ns(start + LONG_NS);
    other.join();
    EXPECT_LT(host::real_clock_ns() - start, LONG_NS / 2);
    vpc::signals_service();
    EXPECT_EQ(vpc::keys_waiting(), 1u);
    // The signal's wake-up is used up: the next sleep runs to its time.
    const uint64_t wake = host::real_clock_ns() + 10 * MS;
    host::real_sleep_until_ns(wake);
    EXPECT_GE(host::real_clock_ns(), wake);
}

TEST_F(RealSleep, TheWindowsConnectionEndsItWhenSomethingComes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    linux_host::wait_for_input_on(linux_host::InputWait::FD, fds[0]);
    const uint64_t start = host::real_clock_ns();
    std::thread server([&fds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const char byte = 0;
        EXPECT_EQ(write(fds[1], &byte, 1), 1);
    });
    host::real_sleep_until_ns(start + LONG_NS);
    server.join();
    EXPECT_LT(host::real_clock_ns() - start, LONG_NS / 2);
    EXPECT_TRUE(linux_host::input_came());
    EXPECT_FALSE(linux_host::input_came());
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RealSleep, EventsAlreadyReadEndItBeforeItStarts) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    linux_host::wait_for_input_on(linux_host::InputWait::FD, fds[0], [] { return true; });
    const uint64_t start = host::real_clock_ns();
    host::real_sleep_until_ns(start + LONG_NS);
    EXPECT_LT(host::real_clock_ns() - start, LONG_NS / 2);
    EXPECT_TRUE(linux_host::input_came());
    close(fds[0]);
    close(fds[1]);
}
