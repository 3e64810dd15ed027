// The chunk loop of packet_loops.h on a real-mode PC: a frame's chunks with FS over the
// frame's data and ES over the picture, COLOR into the colour map (and the DAC when shown),
// BLACK and COPY as words, BRUN and LC through the line loops of packet_loops_dos_lines.S.
// A chunk is taken only when it is whole inside the frame and the segment; the walk stops
// before one that is not, and before a BRUN or LC chunk one of whose lines may not stay
// inside (which it may have written in part: the checked decoding writes it again, the
// same).
//
// void dos_walk_chunks(ChunkWalk*), called from g++ -m16 code (32-bit cdecl: calll, the
// ChunkWalk's address in a 4-byte slot, a 32-bit return; EBX, ESI, EDI and EBP kept).
#include "ports_and_interrupts.h"

    .intel_syntax noprefix
    .code16

    .bss
    .balign 4
c_limit:    .skip 4     // the offset in FS past which no chunk may reach: the frame's end, or
                        // the segment's
c_walk:     .skip 2     // the ChunkWalk
c_first:    .skip 2     // the offset in FS of the chunk at c_walk->at
c_si:       .skip 2     // the offset in FS of the current chunk
c_n:        .skip 2     // chunks left
c_pic:      .skip 2     // the picture's first offset in ES

    .text
    .globl dos_walk_chunks
dos_walk_chunks:
    push ebp
    push esi
    push edi
    push ebx
    mov bp, sp
    mov bp, [bp + 20]           // the ChunkWalk
    mov word ptr [c_walk], bp
    mov ax, [bp + 0]            // the frame's data, its offset below 16
    mov dx, ax
    shr ax, 4
    add ax, [bp + 2]
    mov fs, ax
    and edx, 15                 // (the high half as well: it is the caller's)
    mov ax, [bp + 4]            // the picture, likewise
    mov cx, ax
    shr ax, 4
    add ax, [bp + 6]
    mov es, ax
    and cx, 15
    mov word ptr [c_pic], cx
    movzx eax, cx               // the line walks' picture
    add eax, 64000
    mov dword ptr [w_pic_end], eax
    sub eax, 128
    mov dword ptr [w_pic_lim], eax
    mov word ptr [w_stride], 320
    cld
    movzx esi, word ptr [bp + 12]
    add esi, edx
    mov word ptr [c_first], si
    mov word ptr [c_si], si
    movzx eax, word ptr [bp + 14]
    add eax, esi
    cmp eax, 0xFFFF
    jbe 1f
    mov eax, 0xFFFF
1:  mov dword ptr [c_limit], eax
    mov ax, [bp + 16]
    mov word ptr [c_n], ax
    test ax, ax
    jle c_out

c_chunk:
    mov word ptr [c_si], si
    lea eax, [esi + 6]
    cmp eax, dword ptr [c_limit]
    ja c_out                    // not even a chunk header
    movzx ecx, word ptr fs:[si] // the size's low word, as the checked decoding takes it
    cmp cx, 6
    jb c_out
    lea eax, [esi + ecx]
    cmp eax, dword ptr [c_limit]
    ja c_out
    mov dword ptr [w_end], eax  // the payload's end, and the next chunk's start
    mov ax, fs:[si + 4]         // the type
    add si, 6
    sub cx, 6                   // the payload's size
    cmp ax, 12
    je c_lc
    cmp ax, 15
    je c_brun
    cmp ax, 11
    je c_colour
    cmp ax, 16
    je c_copy
    cmp ax, 13
    je c_black
c_next:
    mov si, word ptr [w_end]
    dec word ptr [c_n]
    jnz c_chunk
    mov word ptr [c_si], si

// Where the walk stopped, and what it took.
c_out:
    mov bp, word ptr [c_walk]
    mov ax, word ptr [c_si]
    sub ax, word ptr [c_first]
    add [bp + 12], ax
    sub [bp + 14], ax
    mov ax, word ptr [c_n]
    mov [bp + 16], ax
    push ds
    pop es
    pop ebx
    pop edi
    pop esi
    pop ebp
    retd

// LC: the first line and the line count as words; lines at or below the picture's end
// could only write past it.
c_lc:
    cmp cx, 4
    jb c_next
    lods ax, word ptr fs:[si]
    cmp ax, 200
    jae c_next
    mov dx, ax
    lods ax, word ptr fs:[si]
    mov cx, 200
    sub cx, dx
    cmp ax, cx
    jbe 1f
    mov ax, cx
1:  mov word ptr [w_lines], ax
    imul bx, dx, 320
    add bx, word ptr [c_pic]
    movzx ebx, bx
    xor ecx, ecx
    xor edx, edx
    xor edi, edi
    call lc_walk
    jc c_out
    jmp c_next

c_brun:
    cmp cx, 2
    jb c_next
    mov bp, word ptr [c_walk]
    mov ax, [bp + 18]           // the lines
    cmp ax, 200
    jbe 1f
    mov ax, 200
1:  mov word ptr [w_lines], ax
    movzx ebx, word ptr [c_pic]
    xor ecx, ecx
    xor edx, edx
    xor edi, edi
    call brun_walk
    jc c_out
    jmp c_next

// COPY: as many words as the payload and the picture hold, and a last odd byte.
c_copy:
    cmp cx, 64000
    jbe 1f
    mov cx, 64000
1:  mov di, word ptr [c_pic]
    shr cx, 1
    rep movs word ptr es:[di], word ptr fs:[si]
    adc cx, cx
    rep movs byte ptr es:[di], byte ptr fs:[si]
    jmp c_next

c_black:
    mov di, word ptr [c_pic]
    xor ax, ax
    mov cx, 32000
    rep stos word ptr es:[di], ax
    jmp c_next

// COLOR: packets of a skip, a count (0 for 256) and the colours, three bytes each. Into
// the DAC first when shown: the index wraps at 256 and goes out before each colour, and
// only the payload's end stops it. Then into the colour map, whole colours up to entry 255.
c_colour:
    mov bp, word ptr [c_walk]
    cmp word ptr [bp + 20], 0
    je 1f
    push si
    call c_dac
    pop si
1:  call c_store
    jmp c_next

c_dac:
    lea eax, [esi + 2]
    cmp eax, dword ptr [w_end]
    ja 9f
    lods ax, word ptr fs:[si]
    mov bx, ax                  // the packets
    xor edi, edi                // the index, in DI's low byte
    test bx, bx
    jz 9f
2:  lea eax, [esi + 2]
    cmp eax, dword ptr [w_end]
    ja 9f
    lods ax, word ptr fs:[si]   // the skip in AL, the count in AH
    movzx ecx, al
    add di, cx
    movzx ecx, ah
    cmp cl, 1
    adc ch, 0
    mov ebp, ecx
    mov eax, dword ptr [w_end]
    sub eax, esi
    xor edx, edx
    push ecx
    mov ecx, 3
    div ecx                     // the whole colours left
    pop ecx
    cmp ecx, eax
    jbe 3f
    mov ecx, eax
3:  sub ebp, ecx                // the colours cut off
    jcxz 5f
    mov dx, PORT_DAC_WRITE_INDEX
4:  mov ax, di
    out dx, al
    inc dx
    outs dx, byte ptr fs:[si]
    outs dx, byte ptr fs:[si]
    outs dx, byte ptr fs:[si]
    dec dx
    inc di
    loop 4b
5:  test ebp, ebp
    jnz 9f
    dec bx
    jnz 2b
9:  xor ecx, ecx
    mov bp, word ptr [c_walk]
    ret

c_store:
    push es
    mov ax, [bp + 8]            // the colour map
    mov di, ax
    shr ax, 4
    add ax, [bp + 10]
    mov es, ax
    and di, 15
    movzx edi, di
    xor ecx, ecx
    xor edx, edx                // the entry
    lea eax, [esi + 4]
    cmp eax, dword ptr [w_end]
    ja 9f                       // no packet count and first packet (or none at all)
    lods ax, word ptr fs:[si]
    mov bx, ax                  // the packets
    test bx, bx
    jnz 2f
    jmp 9f
1:  lea eax, [esi + 2]
    cmp eax, dword ptr [w_end]
    ja 9f
2:  lods ax, word ptr fs:[si]   // the skip in AL, the count in AH
    mov cl, al
    add dx, cx
    lea edi, [edi + ecx*2]
    add edi, ecx
    mov cl, ah
    cmp cl, 1
    adc ch, 0
    lea eax, [edx + ecx]
    cmp eax, 256
    ja 5f                       // past entry 255
    lea eax, [ecx + ecx*2]
    lea eax, [eax + esi + 2]
    cmp eax, dword ptr [w_end]
    ja 4f                       // no next packet's skip and count after the colours
    add dx, cx
    lea ecx, [ecx + ecx*2]
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec bx
    jnz 2b
9:  xor ecx, ecx
    pop es
    ret
4:  sub eax, 2
    cmp eax, dword ptr [w_end]
    ja 5f                       // cut by the payload's end
    add dx, cx
    lea ecx, [ecx + ecx*2]
    rep movs byte ptr es:[di], byte ptr fs:[si]
    dec bx
    jnz 1b
    jmp 9b
// The last packet: the whole colours that fit in the map and the payload.
5:  cmp dx, 256
    jae 9b
    mov ax, 256
    sub ax, dx
    cmp cx, ax
    jbe 6f
    mov cx, ax
6:  mov eax, dword ptr [w_end]
    sub eax, esi
    push edx
    push ecx
    xor edx, edx
    mov ecx, 3
    div ecx
    pop ecx
    pop edx
    cmp ecx, eax
    jbe 7f
    mov ecx, eax
7:  lea ecx, [ecx + ecx*2]
    rep movs byte ptr es:[di], byte ptr fs:[si]
    jmp 9b

    .section .note.GNU-stack, "", @progbits
