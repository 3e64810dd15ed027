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
    // Ctrl+Break goes to our own handler; DOS puts the vector back from the PSP at exit.
    movw $0x2523, %ax
    movw $break_handler, %dx
    int $0x21
    calll dos_start             // never returns: ends with INT 21h 4Ch
1:  hlt
    jmp 1b
2:  calll dos_too_small         // on the stack DOS gave us; never returns
    jmp 1b

// INT 23h: DOS calls it from inside a service, with the registers the program gave it. An Esc
// in the BIOS's key buffer stops playback as a key does, so the mode is put back and the
// program ends as after a key; IRET lets DOS carry on with the service. Not ^C, which DOS
// would see as a break again.
break_handler:
    pushw %ax
    pushw %cx
    movb $0x05, %ah
    movw $0x011B, %cx
    int $0x16
    popw %cx
    popw %ax
    iretw

    .section .note.GNU-stack, "", @progbits
