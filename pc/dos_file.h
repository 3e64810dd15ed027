// File access through DOS's handle functions (INT 21h). On the host the same operations
// go over POSIX with the same results.
#ifndef KARVELO_PC_DOS_FILE_H
#define KARVELO_PC_DOS_FILE_H

#include <stdint.h>

#include "platform.h"

enum : uint8_t {
    DOS_OPEN = 0x3D,
    DOS_CLOSE = 0x3E,
    DOS_READ = 0x3F,
    DOS_WRITE = 0x40,
    DOS_SEEK = 0x42,
    DOS_IOCTL = 0x44,
};

// IOCTL function 00h (get device information): DX bit 7 set means a device, not a file.
const uint8_t IOCTL_GET_DEVICE_INFO = 0x00;
const uint16_t DEVICE_INFO_IS_DEVICE = 0x0080;

enum : uint8_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

// Largest piece moved by one DOS call; a normalised buffer plus this never leaves its segment.
const uint16_t FILE_PIECE = 49152;

// A handle above 0, or 0 when the file cannot be opened or names a device (CON, NUL, AUX,
// ...) rather than a file. `mode` 0 is read access.
uint16_t file_open(const char* path, uint8_t mode);
void file_close(uint16_t handle);
// Moves up to `count` bytes between the file and `buffer` with DOS function `function`
// (DOS_READ); returns the bytes moved. A count of 0 or below moves nothing.
int32_t file_transfer(uint16_t handle, FarPtr buffer, int32_t count, uint8_t function);
// The new position, or -1 when the seek fails.
int32_t file_seek(uint16_t handle, int32_t offset, uint8_t whence);
int32_t file_tell(uint16_t handle);

#endif
