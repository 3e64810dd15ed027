// Small DOS services for the test programs, kept apart from the code they test: numbers as
// text, whole-file output straight through INT 21h, big DOS blocks.
#ifndef KARVELO_TESTS_DOS_TEST_IO_H
#define KARVELO_TESTS_DOS_TEST_IO_H

#include <stdint.h>

#include "platform.h"

// "label value" as one line, the value in decimal.
inline void write_number(const char* label, int32_t value) {
    char line[48];
    int n = 0;
    while (label[n] != '\0' && n < 30) {
        line[n] = label[n];
        ++n;
    }
    line[n++] = ' ';
    uint32_t v = static_cast<uint32_t>(value);
    if (value < 0) {
        line[n++] = '-';
        v = static_cast<uint32_t>(-value);
    }
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d > 0) line[n++] = digits[--d];
    line[n] = '\0';
    write_line(line);
}

inline int32_t parse_number(const char* text) {
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    return value;
}

// A new file for writing; 0 when it cannot be made.
inline uint16_t test_create(const char* path) {
    IntRegs regs = {};
    const FarPtr name = far_from_near(path);
    regs.ax = reg_word(DOS_CREATE, 0);
    regs.dx = name.offset;
    regs.ds = name.segment;
    if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) return 0;
    return regs.ax;
}

// Writes `count` bytes from `data`; true when all were written.
inline bool test_write(uint16_t handle, FarPtr data, uint16_t count) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_WRITE, 0);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = data.offset;
    regs.ds = data.segment;
    return (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) == 0 && regs.ax == count;
}

inline void test_close(uint16_t handle) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_CLOSE, 0);
    regs.bx = handle;
    call_interrupt(INT_DOS, &regs, &regs);
}

// A DOS block of `paragraphs` x 16 bytes at offset 0; a null pointer when none is free.
inline FarPtr test_big_block(uint16_t paragraphs) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_ALLOCATE, 0);
    regs.bx = paragraphs;
    if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) return far_null();
    return FarPtr{0, regs.ax};
}

#endif
