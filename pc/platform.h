// The seam: every primitive a machine supplies, each with what it must do. Everything above
// it (pc/, player/, front/) reaches the machine through these alone. A real PC supplies them
// in platform/dos (its inline ones in dos_seam.h), a hosted machine through the virtual PC
// (vpc/, its inline ones in vpc_seam.h); the build says which with KARVELO_MACHINE_DOS.
// Below the machine's header, each inline primitive's signature is checked against the one
// given here, so that neither machine can drift from the contract unseen.
#ifndef KARVELO_PC_PLATFORM_H
#define KARVELO_PC_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "ports_and_interrupts.h"

// ---- interrupts and ports

// The register block of the interrupt gate, in the order the gate loads and stores it.
struct IntRegs {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
};

// Processor flags as call_interrupt returns them.
enum : uint16_t {
    FLAG_CARRY = 0x0001,
    FLAG_ZERO = 0x0040,
};

inline uint8_t reg_high(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
inline uint8_t reg_low(uint16_t word) {
    return static_cast<uint8_t>(word);
}
inline uint16_t reg_word(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 8) | low);
}

// Issues software interrupt `number` with the registers of `in`, stores the registers the
// interrupt left into `out` (which may be `in`) and returns the flags it left.
uint16_t call_interrupt(uint8_t number, const IntRegs* in, IntRegs* out);

// One byte from, or to, I/O port `port`, as IN and OUT move it.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// ---- the line out

// One line of code page 437 text on standard output, end of line added by the machine.
// A line that cannot be written is dropped.
void write_line(const char* text);

// ---- far memory and the wait hint, inline on each machine

#ifdef KARVELO_MACHINE_DOS
#include "dos_seam.h"
#else
#include "vpc_seam.h"
#endif

// Far memory: memory that may lie outside the program's own segment (the VGA frame buffer,
// heap blocks). A FarPtr is a segment:offset pair on DOS and a plain pointer on a host. A
// block handled through one FarPtr never spans more than 65,535 bytes from it.
//
// A walk reads one source block and writes one destination block through 16-bit offsets
// from far_walk_source_first and far_walk_dest_first, moved on as string instructions move
// them. Between far_walk_begin and far_walk_end each block's segment stays loaded; nothing
// but the walk's own operations and port_out is used while it lasts. Fills and copies write
// the destination, reads and outputs take the source; a walk's two blocks do not overlap.

// Checks that a machine's inline primitive has the seam's signature.
template <typename A, typename B>
struct SeamSame {
    static const bool value = false;
};
template <typename A>
struct SeamSame<A, A> {
    static const bool value = true;
};
#define KARVELO_SEAM(name, signature) \
    static_assert(SeamSame<decltype(name), signature>::value, #name " differs from the seam")

// The null far pointer, and whether `p` is it.
KARVELO_SEAM(far_null, FarPtr());
KARVELO_SEAM(far_is_null, bool(FarPtr p));
// The program's own data `p` as a far pointer.
KARVELO_SEAM(far_from_near, FarPtr(const void* p));
// The mode 13h frame buffer, A000:0000.
KARVELO_SEAM(far_video_memory, FarPtr());
// `p` + `n`; on DOS normalised, so that the next 65,520 bytes stay in one segment.
KARVELO_SEAM(far_advance, FarPtr(FarPtr p, uint16_t n));
// The byte `i` bytes after `p`, read or written.
KARVELO_SEAM(far_read8, uint8_t(FarPtr p, uint16_t i));
KARVELO_SEAM(far_write8, void(FarPtr p, uint16_t i, uint8_t value));
// `words` 16-bit words moved forwards from `src` to `dst`, or `value` stored `words` times.
KARVELO_SEAM(far_copy_words, void(FarPtr dst, FarPtr src, uint16_t words));
KARVELO_SEAM(far_fill_words, void(FarPtr dst, uint16_t value, uint16_t words));
// A walk over `source` and `dest` begun, and ended.
KARVELO_SEAM(far_walk_begin, FarWalk(FarPtr source, FarPtr dest));
KARVELO_SEAM(far_walk_end, void());
// The offsets of the source's and the destination's first byte.
KARVELO_SEAM(far_walk_source_first, uint16_t(const FarWalk& w));
KARVELO_SEAM(far_walk_dest_first, uint16_t(const FarWalk& w));
// The source byte at `*at`; `*at` moves on.
KARVELO_SEAM(far_walk_read8, uint8_t(const FarWalk& w, uint16_t* at));
// `count` bytes of `value` at `*to`; `*to` moves on.
KARVELO_SEAM(far_walk_fill, void(const FarWalk& w, uint16_t* to, uint8_t value, uint16_t count));
// `count` bytes from the source at `*from` to the destination at `*to`; both move on.
KARVELO_SEAM(far_walk_copy, void(const FarWalk& w, uint16_t* to, uint16_t* from, uint16_t count));
// `count` source bytes from `*from` out to `port`, one at a time; `*from` moves on.
KARVELO_SEAM(far_walk_out, void(const FarWalk& w, uint16_t port, uint16_t* from, uint16_t count));

// The program is about to poll the key buffer and the fine clock, and nothing else, until
// the fine clock reads `target` (1/256 ticks) or later. A hosted machine may sleep until
// then, or until a key comes; on a real PC it is nothing at all.
KARVELO_SEAM(fine_wait_hint, void(int32_t target));

#undef KARVELO_SEAM

// ---- files

// A handle above 0, or 0 when the file cannot be opened or names a device (CON, NUL, AUX,
// ...) rather than a file. `mode` 0 is read access.
uint16_t file_open(const char* path, uint8_t mode);
void file_close(uint16_t handle);
// Moves up to `count` bytes between the file and `buffer` with DOS function `function`
// (DOS_READ or DOS_WRITE, ports_and_interrupts.h), in pieces of at most FILE_PIECE bytes; returns
// the bytes moved. A count of 0 or below moves nothing.
int32_t file_transfer(uint16_t handle, FarPtr buffer, int32_t count, uint8_t function);
// The new position, or -1 when the seek fails. `whence` is a SEEK_FROM_ value.
int32_t file_seek(uint16_t handle, int32_t offset, uint8_t whence);
// The position, or -1.
int32_t file_tell(uint16_t handle);

// ---- the heap

// Heap blocks of up to 65,535 bytes; a null FarPtr when none can be had.
FarPtr heap_alloc(uint16_t size);
void heap_free(FarPtr block);

// ---- start-up

// Each machine starts the program its own way (the PSP's command tail split into arguments on
// DOS, the C++ runtime on a host), calls `karvelo_main(argc, argv)` (front/karvelo.h) and
// ends with the status it returns.

#endif
