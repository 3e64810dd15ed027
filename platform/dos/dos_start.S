// Entry of the .COM: DOS jumps to 100h with CS = DS = ES = SS = the PSP's segment.
// The C++ code is built with g++ -m16, so calls are 32-bit (calll/retl) and every push and
// pop here names its width.
    .code16gcc
    .section .text.start, "ax"
    .globl _start
_start:
    // Code, data and stack need the whole segment; DOS may have given us less.
    movw 0x02, %ax              // PSP: segment just past our memory
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax
    jb 2f
    cli
    movl $__stack_top, %esp     // top of our 64 KiB segment, high word clear
    sti
    cld
    // No loader clears the .bss for us.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dos_start             // never returns: ends with INT 21h 4Ch
1:  hlt
    jmp 1b
2:  calll dos_too_small         // on the stack DOS gave us; never returns
    jmp 1b

    .section .note.GNU-stack, "", @progbits
