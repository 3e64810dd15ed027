// The interrupt gate: one INT instruction whose operand is patched before each call.
// A BIOS or DOS service may return with any stack, so SS:SP are kept in the code segment
// and put back with interrupts off before anything is pushed again.
    .code16gcc
    .text
// uint16_t call_interrupt(uint8_t number, const IntRegs* in, IntRegs* out), by its C++ name.
    .globl _Z14call_interrupthPK7IntRegsPS_
_Z14call_interrupthPK7IntRegsPS_:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es

    movb 8(%ebp), %al
    movb %al, %cs:int_operand
    movw 16(%ebp), %ax
    movw %ax, %cs:out_block
    movw %ds, %cs:home_ds

    movw 12(%ebp), %si
    movw 0(%si), %ax
    movw 2(%si), %bx
    movw 4(%si), %cx
    movw 6(%si), %dx
    movw 10(%si), %di
    movw 14(%si), %es
    pushw 12(%si)
    movw 8(%si), %si
    popw %ds

    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_sp
    // The jump empties the prefetch queue, so the patched operand is the one executed.
    jmp 1f
1:  .byte 0xCD
int_operand:
    .byte 0x00
    cli
    movw %ax, %cs:saved_ax
    movw %cs:saved_ss, %ss
    movl %cs:saved_sp, %esp
    sti

    pushfw
    pushw %ds
    pushw %si
    movw %cs:home_ds, %ds
    movw %cs:out_block, %si
    movw %cs:saved_ax, %ax
    movw %ax, 0(%si)
    movw %bx, 2(%si)
    movw %cx, 4(%si)
    movw %dx, 6(%si)
    popw 8(%si)
    movw %di, 10(%si)
    popw 12(%si)
    movw %es, 14(%si)
    popw %ax
    movzwl %ax, %eax

    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// Single cells: the gate serves one call at a time and is never entered from a handler.
saved_ss:  .word 0
saved_sp:  .long 0
saved_ax:  .word 0
home_ds:   .word 0
out_block: .word 0

    .section .note.GNU-stack, "", @progbits
