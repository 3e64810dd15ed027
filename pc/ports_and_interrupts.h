// The PC's numbers: the software interrupts and their functions, and the I/O ports, that
// the program and the virtual PC both speak. Nothing else spells them out.
#ifndef KARVELO_PC_PORTS_AND_INTERRUPTS_H
#define KARVELO_PC_PORTS_AND_INTERRUPTS_H

// ---- I/O ports (macros, so that the DOS assembly reads them from here too)

#define PORT_TIMER_CHANNEL0 0x40     // interval timer, channel 0's count
#define PORT_TIMER_CONTROL 0x43      // interval timer, mode and latch commands
#define PORT_DAC_READ_INDEX 0x3C7    // the DAC's read index
#define PORT_DAC_WRITE_INDEX 0x3C8   // the DAC's write index
#define PORT_DAC_DATA 0x3C9          // red, green, blue in turn
#define PORT_VGA_INPUT_STATUS 0x3DA  // bit 3: vertical retrace

#ifndef __ASSEMBLER__

#include <stdint.h>

// ---- software interrupts

enum : uint8_t {
    INT_VIDEO_BIOS = 0x10,
    INT_KEYBOARD_BIOS = 0x16,
    INT_TIME_BIOS = 0x1A,
    INT_DOS = 0x21,
};

// INT 10h functions (AH).
enum : uint8_t {
    VIDEO_SET_MODE = 0x00,
    VIDEO_GET_MODE = 0x0F,
};

// INT 16h functions (AH).
enum : uint8_t {
    KEYBOARD_READ = 0x00,
    KEYBOARD_STATUS = 0x01,
};

// INT 1Ah functions (AH).
enum : uint8_t {
    TIME_GET_TICKS = 0x00,
};

// INT 21h functions (AH).
enum : uint8_t {
    DOS_SET_VECTOR = 0x25,
    DOS_VERSION = 0x30,
    DOS_GET_VECTOR = 0x35,
    DOS_CREATE = 0x3C,
    DOS_OPEN = 0x3D,
    DOS_CLOSE = 0x3E,
    DOS_READ = 0x3F,
    DOS_WRITE = 0x40,
    DOS_SEEK = 0x42,
    DOS_IOCTL = 0x44,
    DOS_ALLOCATE = 0x48,
    DOS_FREE = 0x49,
    DOS_RESIZE = 0x4A,
    DOS_EXIT = 0x4C,
    DOS_RETURN_CODE = 0x4D,
};

// IOCTL function 00h (get device information): DX bit 7 set means a device, not a file.
const uint8_t IOCTL_GET_DEVICE_INFO = 0x00;
const uint16_t DEVICE_INFO_IS_DEVICE = 0x0080;

// DOS_SEEK's origins (AL).
enum : uint8_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

// Largest piece moved by one DOS call; a normalised buffer plus this never leaves its segment.
const uint16_t FILE_PIECE = 49152;

#endif  // __ASSEMBLER__

#endif
