#include "signals.h"

#include <gtest/gtest.h>

#include <csignal>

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
