// The virtual PC: the BIOS services, ports and VGA memory that stand in for the hardware on
// the host. One machine per process; tests reset it between cases.
#ifndef KARVELO_VPC_VPC_H
#define KARVELO_VPC_VPC_H

#include <cstdint>

#include "platform.h"

namespace vpc {

// Back to a freshly booted machine: mode 03h, BIOS timer settings, empty key buffer.
// The clock, the display, the console and the heap budget are set apart.
void reset();

// Called on every interrupt and port access: runs what has fallen due (events, signals,
// the repaint at retrace, the display's events).
void service();

// The devices behind call_interrupt and port_in/port_out.
uint16_t bios_video(IntRegs& regs);     // INT 10h
uint16_t bios_keyboard(IntRegs& regs);  // INT 16h
uint16_t bios_time(IntRegs& regs);      // INT 1Ah

uint8_t timer_port_in(uint16_t port);  // 40h-43h
void timer_port_out(uint16_t port, uint8_t value);
uint8_t dac_port_in(uint16_t port);  // 3C7h-3C9h
void dac_port_out(uint16_t port, uint8_t value);
uint8_t vga_status_in();  // 3DAh

// Per-device resets, called by reset().
void video_reset();
void keyboard_reset();
void timer_reset();
void vga_reset();
void refresh_reset();

uint16_t current_video_mode();

// The program has read the VGA's status: from then on the picture goes out at retraces.
void video_retrace_awaited();
// The start of the retrace at which the picture next goes to the display, or NEVER while
// video memory and the DAC show what it shows already, or while the program has not yet
// looked for a retrace since the mode was set.
uint64_t picture_due();

// The clock at which INT 1Ah last gave the tick count: where a fine-clock reading was taken.
uint64_t last_tick_count_read();

}  // namespace vpc

#endif
