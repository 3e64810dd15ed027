// The line loops of packet_loops.h on a real-mode PC: lines of BRUN and LC packets with the
// string instructions, FS:SI over the payload and ES:DI over the picture. Runs and literals
// move as words with an odd byte after.
//
// What a line may reach is settled as cheaply as the line allows, on one of three paths:
//
//   by the line: its packets at their largest (129 bytes each, and 128 pixels for BRUN or
//     255 + 128 for LC) stay inside, so they go as the floor's loop has them;
//   by the packet: each run and literal, once its count is read, is seen to leave before
//     the payload's end the bytes the next packet or line needs to start (2 for BRUN: its
//     count and a packet's count; 3 for LC: its count, a skip and a count), and where the
//     line's packets at their largest might reach the picture's end, to start at least 128
//     pixels before it;
//   exactly: at the last bytes and pixels, each packet as the checked decoding takes it.
//
// A payload under SMALL_PAYLOAD bytes, whose lines would seldom pass the line's test, goes
// by the packet from the start. Lines come in stretches over which the picture's test is
// one compare of the packet count with K, the packets a line of the stretch may have; a
// line with more is tested by multiplication. A run of empty lines is tested once, for the
// count bytes to the stretch's end.
//
// Where the exact path meets a packet that does not stay inside, the walk goes back to the
// packet count of its line (found again from the walk's first line) for the checked
// decoding.
//
// Nothing is read past the payload's end and nothing written past the picture's.
//
// Registers: ESI the payload offset, EDI the picture's, EBX the line's start, EDX the
// line's packets still to come (on the exact path the current one with them; DH and the
// high half 0), ECX a count (CH and the high half 0), EAX scratch; the high halves of ESI,
// EDI and EBX are 0, so that 32-bit sums do not wrap. The limits are kept in the program's
// segment, DS. The direction flag is clear; BP is kept.
    .intel_syntax noprefix
    .code16

    SMALL_PAYLOAD = 2048

    .bss
    .balign 4
    .globl w_end, w_pic_end, w_pic_lim, w_stride, w_lines, w_seg
w_end:      .skip 4     // the payload's end
w_end_m:    .skip 4     // w_end less what a line needs to start
w_run_lim:  .skip 4     // the last offset of a run's value that leaves that much after it
w_pic_end:  .skip 4     // the picture's end
w_pic_lim:  .skip 4     // 128 pixels before it
w_stride:   .skip 2     // bytes from one line to the next
w_lines:    .skip 2     // lines after this stretch
w_seg:      .skip 2     // lines of this stretch left, the current one with them
w_si0:      .skip 2     // the walk's first line: its packet count
w_bx0:      .skip 2     // and its start
w_k:        .skip 1     // packets a line of this stretch may have

    .text

// A run of CX pixels of the value at SI, and a literal of CX pixels from SI: as words, and
// an odd last byte.
.macro RUN
    lods al, byte ptr fs:[si]
    mov ah, al
    shr cx, 1
    rep stos word ptr es:[di], ax
    adc cx, cx
    rep stos byte ptr es:[di], al
.endm

.macro LITERAL
    shr cx, 1
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
.endm

// One line's packets, DL of them, from SI to DI: \pay tests each against the payload's
// end, \pic against the picture's; the line's end is \next, reached by falling through
// unless \jump.
.macro BRUN_PACKETS name, pay, pic, next, jump
\name:
.if \pic
    cmp edi, dword ptr [w_pic_lim]
    ja brun_f_e_packet
.endif
    lods al, byte ptr fs:[si]
    test al, al
    js \name\()_literal
    mov cl, al
.if \pay
    cmp esi, dword ptr [w_run_lim]
    jg brun_f_e_run
.endif
    RUN
    sub dl, 1
    jnc \name
    jmp \next
\name\()_literal:
    neg al
    mov cl, al
.if \pay
    lea eax, [esi+ecx]
    cmp eax, dword ptr [w_end_m]
    jg brun_f_e_literal
.endif
    LITERAL
    sub dl, 1
    jnc \name
.if \jump
    jmp \next
.endif
.endm

.macro LC_PACKETS name, pay, pic, next, jump
\name:
    lods ax, word ptr fs:[si]   // the skip in AL, the count in AH
    mov cl, al
    add di, cx
.if \pic
    cmp edi, dword ptr [w_pic_lim]
    ja lc_f_e_skipped
.endif
    test ah, ah
    js \name\()_run
    mov cl, ah
.if \pay
    lea eax, [esi+ecx]
    cmp eax, dword ptr [w_end_m]
    jg lc_f_e_literal
.endif
    LITERAL
    sub dl, 1
    jnc \name
    jmp \next
\name\()_run:
    neg ah
    mov cl, ah
.if \pay
    cmp esi, dword ptr [w_run_lim]
    jg lc_f_e_run
.endif
    RUN
    sub dl, 1
    jnc \name
.if \jump
    jmp \next
.endif
.endm

.macro PACKETS f, name, pay, pic, next, jump
.ifc \f, brun
    BRUN_PACKETS \name, \pay, \pic, \next, \jump
.else
    LC_PACKETS \name, \pay, \pic, \next, \jump
.endif
.endm

// The lines of one path: \f is brun or lc, \m is line (tested by the line) or packet (by
// the packet), \most the pixels a packet may take, \need the bytes a line needs to start.
// On these paths DL counts the packets after the current one, so that one compare of the
// count less one with K sorts out an empty line and one with more packets than K.
.macro LINES f, m, most, need
\f\()_\m\()_line:
    lods al, byte ptr fs:[si]
\f\()_\m\()_counted:
    dec al
    cmp al, byte ptr [w_k]
    jae \f\()_\m\()_other
    mov dl, al
.ifc \m, line
    imul edi, edx, 129
    lea edi, [edi+esi+129]
    cmp edi, dword ptr [w_end_m]
    jg \f\()_\m\()_near_end
.endif
    mov edi, ebx
.ifc \m, line
    PACKETS \f, \f\()_\m\()_free, 0, 0, \f\()_\m\()_next, 0
.else
    PACKETS \f, \f\()_\m\()_paid, 1, 0, \f\()_\m\()_next, 0
.endif
\f\()_\m\()_next:
    add bx, word ptr [w_stride]
    dec word ptr [w_seg]
    jnz \f\()_\m\()_line
    jmp \f\()_\m\()_stretch_end

// An empty line, or more packets than K: then the picture by multiplication.
\f\()_\m\()_other:
    inc al
    jz \f\()_\m\()_empty
    mov dl, al
    dec dl
    imul eax, edx, \most
    lea eax, [eax+ebx+\most]
    cmp eax, dword ptr [w_pic_end]
.ifc \m, line
    ja \f\()_\m\()_far
    imul edi, edx, 129
    lea edi, [edi+esi+129]
    cmp edi, dword ptr [w_end_m]
    mov edi, ebx
    jle \f\()_\m\()_free
    jmp \f\()_\m\()_paid
\f\()_\m\()_far:
    imul edi, edx, 129
    lea edi, [edi+esi+129]
    cmp edi, dword ptr [w_end_m]
    mov edi, ebx
    jg \f\()_\m\()_both
    PACKETS \f, \f\()_\m\()_pictured, 0, 1, \f\()_\m\()_next, 1

// A line whose packets at their largest may reach the payload's end.
\f\()_\m\()_near_end:
    mov edi, ebx
    PACKETS \f, \f\()_\m\()_paid, 1, 0, \f\()_\m\()_next, 1
.else
    mov edi, ebx
    jbe \f\()_\m\()_paid
.endif
    PACKETS \f, \f\()_\m\()_both, 1, 1, \f\()_\m\()_next, 1

// Empty lines: the count bytes to the stretch's end tested once, and what a line needs to
// start where they end.
\f\()_\m\()_empty:
    movzx eax, word ptr [w_seg]
    lea eax, [eax+esi-1]
    cmp eax, dword ptr [w_end]
    jg \f\()_e_next
\f\()_\m\()_empty_next:
    add bx, word ptr [w_stride]
    dec word ptr [w_seg]
    jz \f\()_\m\()_stretch_end
    lods al, byte ptr fs:[si]
    test al, al
    jz \f\()_\m\()_empty_next
    mov dl, al
    lea eax, [esi+\need-1]
    cmp eax, dword ptr [w_end]
    ja \f\()_e_counted
    mov al, dl
    jmp \f\()_\m\()_counted

\f\()_\m\()_stretch_end:
    cmp word ptr [w_lines], 0
    je \f\()_done
    mov ax, \most
    call stretch
    lea eax, [esi+\need]
    cmp eax, dword ptr [w_end]
    ja \f\()_e_line
    jmp \f\()_\m\()_line
.endm

// Into the exact path from the others, where DL counts one packet fewer.
.macro INTO_EXACT f, to
\f\()_f_e_\to:
    inc dl
    jmp \f\()_e_\to
.endm

// A walk's start: \need the bytes a line needs to start, \most the pixels a packet may
// take. With too little payload for even that, the exact path.
.macro WALK f, most, need
\f\()_walk:
    mov word ptr [w_si0], si
    mov word ptr [w_bx0], bx
    mov eax, dword ptr [w_end]
    sub eax, \need
    mov dword ptr [w_end_m], eax
    dec eax
    mov dword ptr [w_run_lim], eax
    mov word ptr [w_seg], 0
    cmp word ptr [w_lines], 0
    je \f\()_done
    lea eax, [esi+\need]
    cmp eax, dword ptr [w_end]
    ja \f\()_e_start
    mov ax, \most
    call stretch
    mov eax, dword ptr [w_end]
    sub eax, esi
    cmp eax, SMALL_PAYLOAD
    jb \f\()_packet_line
    jmp \f\()_line_line
\f\()_e_start:
    mov ax, word ptr [w_lines]
    mov word ptr [w_seg], ax
    mov word ptr [w_lines], 0
    jmp \f\()_e_line
\f\()_done:
    clc
    ret
.endm

// The end of a line on the exact path.
.macro EXACT_NEXT f
\f\()_e_next:
    add bx, word ptr [w_stride]
    dec word ptr [w_seg]
    jnz \f\()_e_line
    mov ax, word ptr [w_lines]
    test ax, ax
    jz \f\()_done
    mov word ptr [w_seg], ax
    mov word ptr [w_lines], 0
    jmp \f\()_e_line
.endm

// The next stretch: from the line at BX, [w_lines] lines left (at least one); AX the pixels
// a packet may take. All of them when their last leaves room for 16 packets at their
// largest or more; otherwise K packets fill at most half the room below the stretch's
// first line, and the stretch goes on while they fit below its lines. A line at or past
// the picture's end (which the callers' lines never reach) is a stretch of its own with K 0.
stretch:
    movzx edi, ax
    movzx eax, word ptr [w_lines]
    dec eax
    movzx ecx, word ptr [w_stride]
    imul eax, ecx
    mov ecx, dword ptr [w_pic_end]
    sub ecx, ebx
    sub ecx, eax                // the room below the last line
    jle 3f
    mov eax, ecx
    xor edx, edx
    div edi
    cmp eax, 16
    jb 3f
    cmp eax, 255
    jbe 4f
    mov eax, 255
4:  mov byte ptr [w_k], al
    mov ax, word ptr [w_lines]
    mov word ptr [w_seg], ax
    mov word ptr [w_lines], 0
    xor ecx, ecx
    xor edx, edx
    ret
3:  mov ecx, dword ptr [w_pic_end]
    sub ecx, ebx                // the room
    jle 5f
    mov eax, ecx
    xor edx, edx
    lea ecx, [edi+edi]
    div ecx                     // K
    cmp eax, 255
    jbe 1f
    mov eax, 255
1:  mov byte ptr [w_k], al
    imul eax, edi
    mov ecx, dword ptr [w_pic_end]
    sub ecx, ebx
    sub ecx, eax                // the room left below K packets at their largest
    mov eax, ecx
    xor edx, edx
    movzx ecx, word ptr [w_stride]
    div ecx
    inc eax                     // the lines that room is left below
    movzx ecx, word ptr [w_lines]
    cmp eax, ecx
    jbe 2f
    mov eax, ecx
2:  mov word ptr [w_seg], ax
    sub word ptr [w_lines], ax
    xor ecx, ecx
    xor edx, edx
    ret
5:  mov byte ptr [w_k], 0
    mov ax, 1
    jmp 2b

// brun_walk and lc_walk: lines from the packet count at SI, the line at BX, with [w_end],
// [w_pic_end], [w_pic_lim], [w_stride] and [w_lines] set and ECX, EDX, EDI 0. They return
// with SI and BX where the walk stopped and the lines left in [w_seg] + [w_lines]: the
// carry clear when the walk went through its lines or to the payload's end, set when a
// line may not stay inside (SI on its packet count).

    WALK brun, 128, 2
    LINES brun, line, 128, 2
    LINES brun, packet, 128, 2
    INTO_EXACT brun, packet
    INTO_EXACT brun, run
    INTO_EXACT brun, literal

brun_e_line:
    cmp esi, dword ptr [w_end]
    jae brun_done
    lods al, byte ptr fs:[si]
    test al, al
    jz brun_e_next
    mov dl, al
brun_e_counted:
    mov edi, ebx
brun_e_packet:
    lea eax, [esi+2]
    cmp eax, dword ptr [w_end]
    ja brun_back
    lods al, byte ptr fs:[si]
    test al, al
    js brun_e_literal_count
    mov cl, al
brun_e_run:                     // CL the run's length, SI on its value
    lea eax, [edi+ecx]
    cmp eax, dword ptr [w_pic_end]
    ja brun_back
    RUN
    dec dl
    jnz brun_e_packet
    jmp brun_e_next
brun_e_literal_count:
    neg al
    mov cl, al
brun_e_literal:                 // CL the literal's length, SI on its first pixel
    lea eax, [esi+ecx]
    cmp eax, dword ptr [w_end]
    ja brun_back
    lea eax, [edi+ecx]
    cmp eax, dword ptr [w_pic_end]
    ja brun_back
    LITERAL
    dec dl
    jnz brun_e_packet
    EXACT_NEXT brun

// Back to the packet count of the line at BX: the lines before it from the walk's first,
// each of which has been decoded whole.
brun_back:
    mov si, word ptr [w_si0]
    mov di, word ptr [w_bx0]
    xor ecx, ecx
1:  cmp di, bx
    je 4f
    lods al, byte ptr fs:[si]
    mov dl, al
    test dl, dl
    jz 3f
2:  lods al, byte ptr fs:[si]
    test al, al
    js 5f
    inc si                      // a run's value
    dec dl
    jnz 2b
    jmp 3f
5:  neg al
    mov cl, al
    add si, cx                  // a literal's pixels
    dec dl
    jnz 2b
3:  add di, word ptr [w_stride]
    jmp 1b
4:  xor ecx, ecx
    xor edx, edx
    stc
    ret

    WALK lc, 383, 3
    LINES lc, line, 383, 3
    LINES lc, packet, 383, 3
    INTO_EXACT lc, skipped
    INTO_EXACT lc, literal
    INTO_EXACT lc, run

lc_e_line:
    cmp esi, dword ptr [w_end]
    jae lc_done
    lods al, byte ptr fs:[si]
    test al, al
    jz lc_e_next
    mov dl, al
lc_e_counted:
    mov edi, ebx
lc_e_packet:
    lea eax, [esi+3]
    cmp eax, dword ptr [w_end]
    ja lc_back
    lods ax, word ptr fs:[si]
    mov cl, al
    add di, cx
lc_e_skipped:                   // AH the count, DI past the skip (past the picture's end,
    test ah, ah                 // the run's or literal's own test goes back)
    js lc_e_run_count
    mov cl, ah
lc_e_literal:                   // CL the literal's length, SI on its first pixel
    lea eax, [esi+ecx]
    cmp eax, dword ptr [w_end]
    ja lc_back
    lea eax, [edi+ecx]
    cmp eax, dword ptr [w_pic_end]
    ja lc_back
    LITERAL
    dec dl
    jnz lc_e_packet
    jmp lc_e_next
lc_e_run_count:
    neg ah
    mov cl, ah
lc_e_run:                       // CL the run's length, SI on its value
    lea eax, [edi+ecx]
    cmp eax, dword ptr [w_pic_end]
    ja lc_back
    RUN
    dec dl
    jnz lc_e_packet
    EXACT_NEXT lc

lc_back:
    mov si, word ptr [w_si0]
    mov di, word ptr [w_bx0]
    xor ecx, ecx
1:  cmp di, bx
    je 4f
    lods al, byte ptr fs:[si]
    mov dl, al
    test dl, dl
    jz 3f
2:  lods ax, word ptr fs:[si]   // a skip and a count
    test ah, ah
    js 5f
    mov cl, ah
    add si, cx                  // a literal's pixels
    dec dl
    jnz 2b
    jmp 3f
5:  inc si                      // a run's value
    dec dl
    jnz 2b
3:  add di, word ptr [w_stride]
    jmp 1b
4:  xor ecx, ecx
    xor edx, edx
    stc
    ret

// The C++ entries: void dos_brun_lines(LineWalk*), void dos_lc_lines(LineWalk*), called
// from g++ -m16 code (32-bit cdecl: calll, the LineWalk's address in a 4-byte slot, a
// 32-bit return; EBX, ESI, EDI and EBP kept), FS and ES as the walk set them.
.macro ENTRY f
    .globl dos_\f\()_lines
dos_\f\()_lines:
    push ebp
    push esi
    push edi
    push ebx
    mov bp, sp
    mov bp, [bp + 20]           // the LineWalk
    movzx esi, word ptr [bp + 0]
    movzx ebx, word ptr [bp + 2]
    movzx eax, word ptr [bp + 4]
    mov dword ptr [w_end], eax
    movzx eax, word ptr [bp + 6]
    mov dword ptr [w_pic_end], eax
    sub eax, 128
    mov dword ptr [w_pic_lim], eax
    mov ax, [bp + 8]
    mov word ptr [w_stride], ax
    mov ax, [bp + 10]
    mov word ptr [w_lines], ax
    xor ecx, ecx
    xor edx, edx
    xor edi, edi
    call \f\()_walk
    mov [bp + 0], si
    mov [bp + 2], bx
    mov ax, word ptr [w_seg]
    add ax, word ptr [w_lines]
    mov [bp + 10], ax
    pop ebx
    pop edi
    pop esi
    pop ebp
    retd
.endm

    ENTRY brun
    ENTRY lc

    .globl brun_walk, lc_walk

    .section .note.GNU-stack, "", @progbits
