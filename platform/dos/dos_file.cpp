// File access through DOS's handle functions (INT 21h), in pieces that never leave a segment.
#include "platform.h"

uint16_t file_open(const char* path, uint8_t mode) {
    const FarPtr name = far_from_near(path);
    IntRegs regs = {};
    regs.ax = reg_word(DOS_OPEN, mode);
    regs.dx = name.offset;
    regs.ds = name.segment;
    if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) return 0;
    const uint16_t handle = regs.ax;

    // DOS opens a device name in any folder as if it were a file; reading CON would wait for
    // a typed line and NUL reads as empty. Only a file is played, as on the host.
    regs = IntRegs{};
    regs.ax = reg_word(DOS_IOCTL, IOCTL_GET_DEVICE_INFO);
    regs.bx = handle;
    if ((call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) == 0 &&
        (regs.dx & DEVICE_INFO_IS_DEVICE) != 0) {
        file_close(handle);
        return 0;
    }
    return handle;
}

void file_close(uint16_t handle) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_CLOSE, 0);
    regs.bx = handle;
    call_interrupt(INT_DOS, &regs, &regs);
}

int32_t file_transfer(uint16_t handle, FarPtr buffer, int32_t count, uint8_t function) {
    int32_t total = 0;
    while (count > 0) {
        const uint16_t piece = count > FILE_PIECE ? FILE_PIECE : static_cast<uint16_t>(count);
        IntRegs regs = {};
        regs.ax = reg_word(function, 0);
        regs.bx = handle;
        regs.cx = piece;
        regs.dx = buffer.offset;
        regs.ds = buffer.segment;
        if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) break;
        total += regs.ax;
        count -= regs.ax;
        if (regs.ax < piece) break;
        // The end of the piece in 32 bits: a first piece that fills its segment to the last
        // byte ends at offset 10000h, which 16 bits would wrap back to the piece's start.
        const uint32_t end = static_cast<uint32_t>(buffer.offset) + piece;
        buffer = far_advance(FarPtr{static_cast<uint16_t>(end),
                                    static_cast<uint16_t>(buffer.segment + ((end >> 16) << 12))},
                             0);
    }
    return total;
}

int32_t file_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    const uint32_t distance = static_cast<uint32_t>(offset);
    IntRegs regs = {};
    regs.ax = reg_word(DOS_SEEK, whence);
    regs.bx = handle;
    regs.cx = static_cast<uint16_t>(distance >> 16);
    regs.dx = static_cast<uint16_t>(distance);
    if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) return -1;
    return static_cast<int32_t>((static_cast<uint32_t>(regs.dx) << 16) | regs.ax);
}

int32_t file_tell(uint16_t handle) {
    return file_seek(handle, 0, SEEK_FROM_CURRENT);
}
