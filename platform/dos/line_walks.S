// The line walks of far_memory.h on a real-mode PC: whole lines of BRUN and LC packets with
// the string instructions, FS:SI over the payload and ES:DI over the picture as the walk set
// them. Runs and literals move as words with an odd byte after. Called from g++ -m16 code
// (32-bit cdecl: calll, the LineWalk's address in a 4-byte slot, a 32-bit return; EBX, ESI,
// EDI and EBP kept); the direction flag is clear from far_walk_begin.
//
// SI is the payload offset, DI the picture's, BX the line's start, DH the lines left, DL the
// packets left in the line, CX a count with CH at 0, BP the LineWalk.
    .intel_syntax noprefix
    .code16
    .text

    .globl dos_brun_lines
dos_brun_lines:
    push ebp
    push esi
    push edi
    push ebx
    mov bp, sp
    mov bp, [bp + 20]           // the LineWalk
    mov si, [bp + 0]
    mov bx, [bp + 2]
    mov dh, [bp + 10]
    xor cx, cx                  // CH stays 0 throughout
    test dh, dh
    jz brun_out
brun_line:
    cmp si, [bp + 4]
    je brun_out
    lods al, byte ptr fs:[si]
    test al, al
    jz brun_next
    mov dl, al
    xor ah, ah
    // The line stays inside if even its packets at their largest do: 129 bytes and
    // 128 pixels each.
    imul di, ax, 129
    jo brun_guarded
    add di, si
    jc brun_guarded
    cmp di, [bp + 4]
    ja brun_guarded
    imul di, ax, 128
    jo brun_guarded
    add di, bx
    jc brun_guarded
    cmp di, [bp + 6]
    ja brun_guarded
    mov di, bx
brun_packet:
    lods al, byte ptr fs:[si]
    test al, al
    js brun_literal
    mov cl, al
    lods al, byte ptr fs:[si]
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
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec dl
    jnz brun_packet
brun_next:
    add bx, [bp + 8]
    dec dh
    jnz brun_line
    jmp brun_out

// A line that may reach a bound: each packet written only once it is seen to stay inside,
// as the checked decoding would have it (2 bytes left at its start, its bytes before
// the end, its pixels before the picture's end). At the first that may not, back to the
// line's packet count: the checked decoding writes the packets before it again, the same.
brun_guarded:
    push si
    mov di, bx
brun_guarded_packet:
    mov ax, [bp + 4]
    sub ax, si
    cmp ax, 2
    jb brun_stop
    lods al, byte ptr fs:[si]
    test al, al
    js brun_guarded_literal
    mov cl, al
    mov ax, di
    add ax, cx
    jc brun_stop
    cmp ax, [bp + 6]
    ja brun_stop
    lods al, byte ptr fs:[si]
    mov ah, al
    shr cx, 1
    rep stosw
    adc cx, cx
    rep stosb
    dec dl
    jnz brun_guarded_packet
    add sp, 2
    jmp brun_next
brun_guarded_literal:
    neg al
    mov cl, al
    mov ax, si
    add ax, cx
    jc brun_stop
    cmp ax, [bp + 4]
    ja brun_stop
    mov ax, di
    add ax, cx
    jc brun_stop
    cmp ax, [bp + 6]
    ja brun_stop
    shr cx, 1
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec dl
    jnz brun_guarded_packet
    add sp, 2
    jmp brun_next
brun_stop:
    pop si
    dec si                      // the line's packet count
    xor cx, cx
brun_out:
    mov [bp + 0], si
    mov [bp + 2], bx
    mov byte ptr [bp + 10], dh
    pop ebx
    pop edi
    pop esi
    pop ebp
    retd

    .globl dos_lc_lines
dos_lc_lines:
    push ebp
    push esi
    push edi
    push ebx
    mov bp, sp
    mov bp, [bp + 20]           // the LineWalk
    mov si, [bp + 0]
    mov bx, [bp + 2]
    mov dh, [bp + 10]
    xor cx, cx                  // CH stays 0 throughout
    test dh, dh
    jz lc_out
lc_line:
    cmp si, [bp + 4]
    je lc_out
    lods al, byte ptr fs:[si]
    test al, al
    jz lc_next
    mov dl, al
    xor ah, ah
    // The line stays inside if even its packets at their largest do: 129 bytes and
    // 255 + 128 pixels each.
    imul di, ax, 129
    jo lc_guarded
    add di, si
    jc lc_guarded
    cmp di, [bp + 4]
    ja lc_guarded
    imul di, ax, 383
    jo lc_guarded
    add di, bx
    jc lc_guarded
    cmp di, [bp + 6]
    ja lc_guarded
    mov di, bx
lc_packet:
    lods al, byte ptr fs:[si]
    mov cl, al
    add di, cx
    lods al, byte ptr fs:[si]
    test al, al
    js lc_run
    mov cl, al
    shr cx, 1
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec dl
    jnz lc_packet
    jmp lc_next
lc_run:
    neg al
    mov cl, al
    lods al, byte ptr fs:[si]
    mov ah, al
    shr cx, 1
    rep stosw
    adc cx, cx
    rep stosb
    dec dl
    jnz lc_packet
lc_next:
    add bx, [bp + 8]
    dec dh
    jnz lc_line
    jmp lc_out

// A line that may reach a bound: each packet written only once it is seen to stay inside,
// as the checked decoding would have it (3 bytes left at its start, its bytes before
// the end, its pixels before the picture's end). At the first that may not, back to the
// line's packet count: the checked decoding writes the packets before it again, the same.
lc_guarded:
    push si
    mov di, bx
lc_guarded_packet:
    mov ax, [bp + 4]
    sub ax, si
    cmp ax, 3
    jb lc_stop
    lods al, byte ptr fs:[si]
    mov cl, al
    add di, cx                  // the skip
    jc lc_stop
    lods al, byte ptr fs:[si]
    test al, al
    js lc_guarded_run
    mov cl, al
    mov ax, si
    add ax, cx
    jc lc_stop
    cmp ax, [bp + 4]
    ja lc_stop
    mov ax, di
    add ax, cx
    jc lc_stop
    cmp ax, [bp + 6]
    ja lc_stop
    shr cx, 1
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec dl
    jnz lc_guarded_packet
    add sp, 2
    jmp lc_next
lc_guarded_run:
    neg al
    mov cl, al
    mov ax, di
    add ax, cx
    jc lc_stop
    cmp ax, [bp + 6]
    ja lc_stop
    lods al, byte ptr fs:[si]
    mov ah, al
    shr cx, 1
    rep stosw
    adc cx, cx
    rep stosb
    dec dl
    jnz lc_guarded_packet
    add sp, 2
    jmp lc_next
lc_stop:
    pop si
    dec si                      // the line's packet count
    xor cx, cx
lc_out:
    mov [bp + 0], si
    mov [bp + 2], bx
    mov byte ptr [bp + 10], dh
    pop ebx
    pop edi
    pop esi
    pop ebp
    retd

    .section .note.GNU-stack, "", @progbits
