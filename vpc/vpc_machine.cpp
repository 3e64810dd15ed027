// The virtual PC's buses: software interrupts and port accesses go to their devices, and
// every access is a moment at which due work runs.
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
    vpc::note_access(number == 0x16 && function == 0x01   ? vpc::Access::KEY_STATUS
                     : number == 0x1A && function == 0x00 ? vpc::Access::FINE_CLOCK
                                                          : vpc::Access::OTHER);
    vpc::service();
    IntRegs regs = *in;
    uint16_t flags = 0;
    switch (number) {
    case 0x10:
        flags = vpc::bios_video(regs);
        break;
    case 0x16:
        flags = vpc::bios_keyboard(regs);
        break;
    case 0x1A:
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
    vpc::note_access(port == 0x40 ? vpc::Access::FINE_CLOCK : vpc::Access::OTHER);
    vpc::service();
    switch (port) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        return vpc::timer_port_in(port);
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
        return vpc::dac_port_in(port);
    case 0x3DA:
        return vpc::vga_status_in();
    default:
        return 0xFF;  // an empty bus reads all ones
    }
}

void port_out(uint16_t port, uint8_t value) {
    // Counter latch commands for channel 0 are a clock reading; any other control word is not.
    vpc::note_access(port == 0x43 && (value & 0xF0) == 0 ? vpc::Access::FINE_CLOCK
                                                          : vpc::Access::OTHER);
    vpc::service();
    switch (port) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        vpc::timer_port_out(port, value);
        break;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
        vpc::dac_port_out(port, value);
        break;
    default:
        break;
    }
}
