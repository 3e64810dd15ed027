// The virtual PC's buses: software interrupts and port accesses go to their devices, and
// every access is a moment at which due work runs.
#include "ports_and_interrupts.h"
#include "vpc.h"
#include "vpc_clock.h"
#include "vpc_wait.h"

namespace vpc {

void video_service();
void signals_service();

void reset() {
    video_reset();
    keyboard_reset();
    timer_reset();
    vga_reset();
    refresh_reset();
    wait_reset();
}

void service() {
    clock_run_due_events();
    signals_service();
    video_service();
}

}  // namespace vpc

uint16_t call_interrupt(uint8_t number, const IntRegs* in, IntRegs* out) {
    const uint8_t function = reg_high(in->ax);
    vpc::note_access(
        number == INT_KEYBOARD_BIOS && function == KEYBOARD_STATUS ? vpc::Access::KEY_STATUS
        : number == INT_TIME_BIOS && function == TIME_GET_TICKS    ? vpc::Access::FINE_CLOCK
                                                                   : vpc::Access::OTHER);
    vpc::service();
    IntRegs regs = *in;
    uint16_t flags = 0;
    switch (number) {
        case INT_VIDEO_BIOS:
            flags = vpc::bios_video(regs);
            break;
        case INT_KEYBOARD_BIOS:
            flags = vpc::bios_keyboard(regs);
            break;
        case INT_TIME_BIOS:
            flags = vpc::bios_time(regs);
            break;
        default:
            // Nothing else is fitted; DOS's own functions are reached through POSIX on the host.
            flags = FLAG_CARRY;
            break;
    }
    *out = regs;
    return flags;
}

uint8_t port_in(uint16_t port) {
    vpc::note_access(port == PORT_TIMER_CHANNEL0 ? vpc::Access::FINE_CLOCK : vpc::Access::OTHER);
    vpc::service();
    switch (port) {
        case PORT_TIMER_CHANNEL0:
        case PORT_TIMER_CHANNEL0 + 1:
        case PORT_TIMER_CHANNEL0 + 2:
        case PORT_TIMER_CONTROL:
            return vpc::timer_port_in(port);
        case PORT_DAC_READ_INDEX:
        case PORT_DAC_WRITE_INDEX:
        case PORT_DAC_DATA:
            return vpc::dac_port_in(port);
        case PORT_VGA_INPUT_STATUS:
            vpc::video_retrace_awaited();
            return vpc::vga_status_in();
        default:
            return 0xFF;  // an empty bus reads all ones
    }
}

void port_out(uint16_t port, uint8_t value) {
    // Counter latch commands for channel 0 are a clock reading; any other control word is not.
    vpc::note_access(port == PORT_TIMER_CONTROL && (value & 0xF0) == 0 ? vpc::Access::FINE_CLOCK
                                                                       : vpc::Access::OTHER);
    vpc::service();
    switch (port) {
        case PORT_TIMER_CHANNEL0:
        case PORT_TIMER_CHANNEL0 + 1:
        case PORT_TIMER_CHANNEL0 + 2:
        case PORT_TIMER_CONTROL:
            vpc::timer_port_out(port, value);
            break;
        case PORT_DAC_READ_INDEX:
        case PORT_DAC_WRITE_INDEX:
        case PORT_DAC_DATA:
            vpc::dac_port_out(port, value);
            break;
        default:
            break;
    }
}
