/* KARVELO.COM: one 64 KiB segment, loaded by DOS at offset 100h behind the PSP.
   Code, constants and data are the file; the .bss and the stack follow it in memory. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Room the stack keeps below the top of the segment, at the least. */
STACK_BYTES = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    __stack_top = 0xFFFC;

    /* No static constructors: nothing would run them. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors in the DOS build")
    ASSERT(__bss_end + STACK_BYTES <= __stack_top, "KARVELO.COM leaves too little stack")

    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*) }
}
