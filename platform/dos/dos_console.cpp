// One line of text on standard output: the bytes as they are (code page 437), then CR LF.
#include "platform.h"

namespace {

const uint16_t STANDARD_OUTPUT = 1;

void write_bytes(const char* text, uint16_t count) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_WRITE, 0);
    regs.bx = STANDARD_OUTPUT;
    regs.cx = count;
    const FarPtr where = far_from_near(text);
    regs.dx = where.offset;
    regs.ds = where.segment;
    regs.es = where.segment;
    call_interrupt(INT_DOS, &regs, &regs);
}

}  // namespace

void write_line(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    if (length > 0) write_bytes(text, length);
    write_bytes("\r\n", 2);
}
