// The floor the player's DOS decoders are measured against: the same frames decoded by a
// tight hand-written loop that trusts the file. No bound is checked anywhere: the payload is
// taken to be well formed, every chunk to lie inside its frame and every line inside the
// picture. Runs and literals move as words with an odd byte after, as a 16-bit bus wants;
// a line sets its registers only once its count shows packets, and an LC packet's skip and
// count come in one word.
//
// floor_frame(FarPtr data, uint32_t chunks, uint32_t colour_map): the frame's chunks from
// data into A000:0000, COLOR into the colour map at colour_map in our own segment; called
// from g++ -m16 code (32-bit cdecl: calll, arguments in 4-byte slots, a 32-bit return; EBX, ESI, EDI,
// EBP, DS and ES kept).
    .intel_syntax noprefix
    .code16
    .text
    .globl floor_frame
floor_frame:
    push ebp
    push esi
    push edi
    push ebx
    push ds
    push es
    mov bp, sp
    mov si, [bp + 24]           // data: offset, segment
    mov ds, [bp + 26]
    mov dx, [bp + 28]           // chunks
    mov ax, [bp + 32]           // BP walks lines from here on
    mov ss:[colour_map], ax
    mov ax, 0xA000
    mov es, ax
    cld
    xor cx, cx                  // CH stays 0 throughout
    test dx, dx
    jz done
chunk:
    push dx
    push si
    mov ax, [si + 4]            // type
    add si, 6
    cmp ax, 15
    je brun
    cmp ax, 12
    je lc
    cmp ax, 11
    je colour
    cmp ax, 16
    je copy
    cmp ax, 13
    je black
next_chunk:
    pop si
    add si, [si]                // the size's low word; no chunk here reaches 64 KiB
    pop dx
    dec dx
    jnz chunk
done:
    pop es
    pop ds
    pop ebx
    pop edi
    pop esi
    pop ebp
    retd

// Lines of packets: a count byte, then a run (n < 80h: n times the next byte) or a literal
// (n >= 80h: the next 100h - n bytes).
brun:
    xor bp, bp                  // the line's start
    mov bx, 200
brun_line:
    lodsb
    test al, al
    jz brun_next
    mov dl, al
    mov di, bp
brun_packet:
    lodsb
    test al, al
    js brun_literal
    mov cl, al
    lodsb
    mov ah, al
    shr cx, 1
    rep stosw
    adc cx, cx
    rep stosb
    dec dl
    jnz brun_packet
    jmp brun_next
brun_literal:
    neg al
    mov cl, al
    shr cx, 1
    rep movsw
    adc cx, cx
    rep movsb
    dec dl
    jnz brun_packet
brun_next:
    add bp, 320
    dec bx
    jnz brun_line
    jmp next_chunk

// The first line and the line count as words, then per line a packet count and packets of
// a skip byte and a literal (n < 80h) or a run (n >= 80h, 100h - n times the next byte).
lc:
    lodsw
    mov bx, 320
    mul bx
    mov bp, ax
    lodsw
    mov bx, ax
    test bx, bx
    jz next_chunk
lc_line:
    lodsb
    test al, al
    jz lc_next
    mov dl, al
    mov di, bp
lc_packet:
    lodsw                       // the skip in AL, the count in AH
    mov cl, al
    add di, cx
    test ah, ah
    js lc_run
    mov cl, ah
    shr cx, 1
    rep movsw
    adc cx, cx
    rep movsb
    dec dl
    jnz lc_packet
    jmp lc_next
lc_run:
    neg ah
    mov cl, ah
    lodsb
    mov ah, al
    shr cx, 1
    rep stosw
    adc cx, cx
    rep stosb
    dec dl
    jnz lc_packet
lc_next:
    add bp, 320
    dec bx
    jnz lc_line
    jmp next_chunk

// Packets of a skip and a count of colours (0 for 256), three bytes each, into the map.
colour:
    push ss
    pop es
    lodsw
    mov bx, ax
    mov di, ss:[colour_map]
    test bx, bx
    jz colour_done
colour_packet:
    lodsw                       // the skip in AL, the count in AH
    mov cl, al
    add di, cx
    add di, cx
    add di, cx
    mov cl, ah
    cmp cl, 1
    adc ch, 0                   // 0 colours stand for 256
    mov ax, cx
    add cx, cx
    add cx, ax
    rep movsb
    dec bx
    jnz colour_packet
colour_done:
    mov ax, 0xA000
    mov es, ax
    jmp next_chunk

copy:
    xor di, di
    mov cx, 32000
    rep movsw
    jmp next_chunk

black:
    xor di, di
    xor ax, ax
    mov cx, 32000
    rep stosw
    jmp next_chunk

    .bss
colour_map:
    .skip 2

    .section .note.GNU-stack, "", @progbits
