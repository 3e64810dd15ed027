// Heap blocks are DOS memory blocks: whole paragraphs, so every block starts at offset 0 of
// its own segment and up to 65,535 bytes fit behind its pointer.
#include "platform.h"

FarPtr heap_alloc(uint16_t size) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_ALLOCATE, 0);
    regs.bx = static_cast<uint16_t>((static_cast<uint32_t>(size) + 15) >> 4);
    if (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) return far_null();
    return FarPtr{0, regs.ax};
}

void heap_free(FarPtr block) {
    if (far_is_null(block)) return;
    IntRegs regs = {};
    regs.ax = reg_word(DOS_FREE, 0);
    regs.es = block.segment;
    call_interrupt(INT_DOS, &regs, &regs);
}
