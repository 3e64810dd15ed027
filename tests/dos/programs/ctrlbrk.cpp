// CTRLBRK ticks program [argument...]: runs the program (DOS's EXEC) with the arguments as
// its command tail and, once the BIOS has reported mode 13h for `ticks` timer ticks, raises
// INT 23h from the timer's interrupt, once, as DOS does on Ctrl+Break (0: never). Then tells
// whether it raised it, how the program ended (DOS's termination type: 0 normal, 1 by
// Ctrl+C), its ERRORLEVEL and the display mode it left.
//
// The program gets the shell's INT 23h, not this program's own: whatever stops it on a break
// has to be its own handler.
#include "karvelo.h"
#include "platform.h"
#include "test_io.h"
#include "video_mode.h"

namespace {

// The EXEC parameter block: environment (0: ours), command tail, the two FCBs.
struct ExecBlock {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};

// Registers, SS:SP included, may all be lost over an EXEC; they are kept in the code segment.
// The timer hook chains to the vector it replaced.
asm(".pushsection .text\n"
    "exec_program:\n"  // int exec_program(const char* path, ExecBlock* block): 0 on success
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    movw 8(%ebp), %dx\n"
    "    movw 12(%ebp), %bx\n"
    "    pushw %ds\n"
    "    popw %es\n"
    "    movw %ss, %cs:exec_ss\n"
    "    movl %esp, %cs:exec_sp\n"
    "    movw $0x4B00, %ax\n"
    "    int $0x21\n"
    "    cli\n"
    "    movw %cs:exec_ss, %ss\n"
    "    movl %cs:exec_sp, %esp\n"
    "    sti\n"
    "    cld\n"
    "    sbbl %eax, %eax\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    retl\n"
    "exec_ss: .word 0\n"
    "exec_sp: .long 0\n"
    "timer_hook:\n"
    "    pushw %ax\n"
    "    pushw %ds\n"
    "    cmpb $0, %cs:break_raised\n"
    "    jne 1f\n"
    "    cmpw $0, %cs:break_after\n"
    "    je 1f\n"
    "    movw $0x40, %ax\n"
    "    movw %ax, %ds\n"
    "    cmpb $0x13, 0x49\n"  // the BIOS's display mode byte
    "    jne 1f\n"
    "    incw %cs:graphics_ticks\n"
    "    movw %cs:graphics_ticks, %ax\n"
    "    cmpw %cs:break_after, %ax\n"
    "    jb 1f\n"
    "    movb $1, %cs:break_raised\n"
    "    int $0x23\n"
    "1:  popw %ds\n"
    "    popw %ax\n"
    "    ljmpw *%cs:old_timer\n"
    "old_timer: .word 0, 0\n"
    "break_after: .word 0\n"
    "graphics_ticks: .word 0\n"
    "break_raised: .byte 0\n"
    ".popsection");
extern "C" int exec_program(const char* path, ExecBlock* block);
extern "C" char timer_hook[];
extern "C" uint16_t old_timer[2];
extern "C" uint16_t break_after;
extern "C" uint8_t break_raised;

const uint8_t USER_TIMER = 0x1C;
const uint8_t BREAK_VECTOR = 0x23;
const uint16_t PSP_BREAK_VECTOR = 0x0E;  // the INT 23h this program was started with

void set_vector(uint8_t number, uint16_t offset, uint16_t segment) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_SET_VECTOR, number);
    regs.dx = offset;
    regs.ds = segment;
    call_interrupt(INT_DOS, &regs, &regs);
}

char tail[128];
uint8_t fcb[37];

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc < 3) {
        write_line("CTRLBRK ticks program [argument...]");
        return 2;
    }
    break_after = static_cast<uint16_t>(parse_number(argv[1]));

    uint8_t n = 0;
    for (int i = 3; i < argc; ++i) {
        tail[1 + n++] = ' ';
        for (const char* c = argv[i]; *c != '\0' && n < 125; ++c) tail[1 + n++] = *c;
    }
    tail[0] = static_cast<char>(n);
    tail[1 + n] = '\r';

    const FarPtr psp = far_from_near(nullptr);
    set_vector(BREAK_VECTOR,
               static_cast<uint16_t>(far_read8(psp, PSP_BREAK_VECTOR) |
                                     far_read8(psp, PSP_BREAK_VECTOR + 1) << 8),
               static_cast<uint16_t>(far_read8(psp, PSP_BREAK_VECTOR + 2) |
                                     far_read8(psp, PSP_BREAK_VECTOR + 3) << 8));

    IntRegs regs = {};
    regs.ax = reg_word(DOS_GET_VECTOR, USER_TIMER);
    call_interrupt(INT_DOS, &regs, &regs);
    old_timer[0] = regs.bx;
    old_timer[1] = regs.es;
    const FarPtr hook = far_from_near(timer_hook);
    set_vector(USER_TIMER, hook.offset, hook.segment);

    const uint16_t ds = far_from_near(tail).segment;
    ExecBlock block = {0,  far_from_near(tail).offset, ds, far_from_near(fcb).offset,
                       ds, far_from_near(fcb).offset,  ds};
    const bool ran = exec_program(argv[2], &block) == 0;

    set_vector(USER_TIMER, old_timer[0], old_timer[1]);
    if (!ran) {
        write_line("exec failed");
        return 1;
    }
    regs = IntRegs{};
    regs.ax = reg_word(DOS_RETURN_CODE, 0);
    call_interrupt(INT_DOS, &regs, &regs);
    write_number("break", break_raised);
    write_number("type", reg_high(regs.ax));
    write_number("errorlevel", reg_low(regs.ax));
    write_number("mode", video_get_mode());
    return 0;
}
