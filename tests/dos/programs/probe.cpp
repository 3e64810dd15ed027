// PROBE MODE | SET mode | ARGS ... | FAR | GATE | PUSH code... | KEYS: the display mode the
// BIOS reports, a mode set, the argument vector as start-up built it, a check of the far memory
// operations on heap blocks and near data, and the interrupt gate against a handler that changes
// every register and returns the way INT 25h does, with its flags left on the stack; keys (decimal
// BIOS codes) stored in the BIOS's buffer as if typed, and the keys left in it, as the enhanced
// functions see them (they drop nothing).
#include "karvelo.h"
#include "platform.h"
#include "test_io.h"
#include "video_mode.h"

namespace {

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

void show_arguments(int argc, char** argv) {
    write_number("argc", argc);
    for (int i = 0; i < argc; ++i) {
        char line[140] = "[";
        int n = 1;
        for (const char* c = argv[i]; *c != '\0' && n < 137; ++c) line[n++] = *c;
        line[n++] = ']';
        line[n] = '\0';
        write_line(line);
    }
}

// INT 60h for the gate check: each of AX to DI gains a known amount, DS and ES swap, carry is
// set, and a far return leaves the flags word on the caller's stack.
asm(".pushsection .text\n"
    "gate_check_handler:\n"
    "    addw $0x1111, %ax\n"
    "    addw $0x2222, %bx\n"
    "    addw $0x3333, %cx\n"
    "    addw $0x4444, %dx\n"
    "    addw $0x5555, %si\n"
    "    addw $0x6666, %di\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    popw %ds\n"
    "    popw %es\n"
    "    stc\n"
    "    lretw\n"
    ".popsection");
extern "C" char gate_check_handler[];

const uint8_t GATE_CHECK_VECTOR = 0x60;

bool check_gate() {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_GET_VECTOR, GATE_CHECK_VECTOR);
    call_interrupt(INT_DOS, &regs, &regs);
    const uint16_t old_offset = regs.bx;
    const uint16_t old_segment = regs.es;

    const FarPtr handler = far_from_near(gate_check_handler);
    regs = IntRegs{};
    regs.ax = reg_word(DOS_SET_VECTOR, GATE_CHECK_VECTOR);
    regs.dx = handler.offset;
    regs.ds = handler.segment;
    call_interrupt(INT_DOS, &regs, &regs);

    const IntRegs in = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x2345, 0x3456};
    IntRegs out = in;
    const uint16_t flags = call_interrupt(GATE_CHECK_VECTOR, &out, &out);
    const bool ok = (flags & FLAG_CARRY) != 0 && out.ax == 0x1213 && out.bx == 0x2526 &&
                    out.cx == 0x3839 && out.dx == 0x4B4C && out.si == 0x5E5F && out.di == 0x7172 &&
                    out.ds == 0x3456 && out.es == 0x2345;

    regs = IntRegs{};
    regs.ax = reg_word(DOS_SET_VECTOR, GATE_CHECK_VECTOR);
    regs.dx = old_offset;
    regs.ds = old_segment;
    call_interrupt(INT_DOS, &regs, &regs);
    // Carry clear: the same gate, now through DOS, reports success as such.
    regs = IntRegs{};
    regs.ax = reg_word(DOS_VERSION, 0);
    const bool dos_ok =
        (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) == 0 && reg_low(regs.ax) >= 3;
    return ok && dos_ok;
}

uint8_t near_bytes[64];

// Each failed check prints its number; returns how many failed.
int check_far() {
    int failed = 0;
    int check = 0;
    auto expect = [&](bool ok) {
        ++check;
        if (!ok) {
            write_number("far check failed", check);
            ++failed;
        }
    };

    const FarPtr a = heap_alloc(65535);
    const FarPtr b = heap_alloc(4000);
    expect(!far_is_null(a) && !far_is_null(b) && a.offset == 0 && b.offset == 0);
    if (far_is_null(a) || far_is_null(b)) return failed;

    // 1..: fills stop exactly at their count, at both ends of a whole segment.
    far_fill_words(a, 0x1111, 32767);
    far_write8(a, 65534, 0x11);
    far_fill_words(far_advance(a, 3), 0x5A5A, 500);
    expect(far_read8(a, 2) == 0x11 && far_read8(a, 3) == 0x5A && far_read8(a, 1002) == 0x5A &&
           far_read8(a, 1003) == 0x11 && far_read8(a, 65534) == 0x11);
    far_fill_words(far_advance(a, 64000), 0xA1B2, 700);
    expect(far_read8(a, 63999) == 0x11 && far_read8(a, 64000) == 0xB2 &&
           far_read8(a, 64001) == 0xA1 && far_read8(a, 65399) == 0xA1 &&
           far_read8(a, 65400) == 0x11);

    // Single bytes and normalised stepping name the same memory.
    for (uint16_t i = 0; i < 256; ++i)
        far_write8(a, static_cast<uint16_t>(40000 + i), static_cast<uint8_t>(i ^ 0x33));
    const FarPtr stepped = far_advance(far_advance(a, 7), 39993);
    expect(stepped.offset == 0 && stepped.segment == a.segment + 2500 &&
           far_read8(stepped, 0) == 0x33 && far_read8(stepped, 255) == (255 ^ 0x33));
    const FarPtr odd = far_advance(FarPtr{5, a.segment}, 0xFFF0);
    expect(odd.offset == 5 && odd.segment == a.segment + 0xFFF);

    // Moves between blocks, to an odd offset too, and out to near data.
    far_copy_words(far_advance(b, 1), far_advance(a, 40000), 127);
    expect(far_read8(b, 0) != 0x33 && far_read8(b, 1) == 0x33 && far_read8(b, 254) == (253 ^ 0x33));
    far_copy_words(b, far_advance(a, 40000), 128);
    expect(far_read8(b, 0) == 0x33 && far_read8(b, 255) == (255 ^ 0x33));
    far_copy_words(far_from_near(near_bytes), far_advance(b, 16), 32);
    bool near_ok = true;
    for (uint16_t i = 0; i < 64; ++i) near_ok = near_ok && near_bytes[i] == ((16 + i) ^ 0x33);
    expect(near_ok);

    // Near data seen through far_from_near, and the video memory's address.
    near_bytes[10] = 0xC4;
    far_write8(far_from_near(near_bytes), 11, 0x4C);
    expect(far_read8(far_from_near(near_bytes), 10) == 0xC4 && near_bytes[11] == 0x4C);
    expect(far_video_memory().segment == 0xA000 && far_video_memory().offset == 0);

    heap_free(b);
    heap_free(a);
    // Freed blocks go back to DOS: the whole 65,535 bytes can be had again.
    const FarPtr again = heap_alloc(65535);
    expect(!far_is_null(again));
    heap_free(again);
    return failed;
}

void push_keys(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        IntRegs regs = {};
        regs.ax = 0x0500;
        regs.cx = static_cast<uint16_t>(parse_number(argv[i]));
        call_interrupt(INT_KEYBOARD_BIOS, &regs, &regs);
    }
}

void show_keys() {
    for (;;) {
        IntRegs regs = {};
        regs.ax = 0x1100;
        if (call_interrupt(INT_KEYBOARD_BIOS, &regs, &regs) & FLAG_ZERO) break;
        regs.ax = 0x1000;
        call_interrupt(INT_KEYBOARD_BIOS, &regs, &regs);
        write_number("key", regs.ax);
    }
}

}  // namespace

int karvelo_main(int argc, char** argv) {
    if (argc >= 2 && same(argv[1], "MODE")) {
        write_number("mode", video_get_mode());
    } else if (argc == 3 && same(argv[1], "SET")) {
        video_set_mode(static_cast<uint16_t>(parse_number(argv[2])));
    } else if (argc >= 2 && same(argv[1], "ARGS")) {
        show_arguments(argc, argv);
    } else if (argc == 2 && same(argv[1], "FAR")) {
        const int failed = check_far();
        write_line(failed == 0 ? "far ok" : "far failed");
        return failed == 0 ? 0 : 1;
    } else if (argc == 2 && same(argv[1], "GATE")) {
        const bool ok = check_gate();
        write_line(ok ? "gate ok" : "gate failed");
        return ok ? 0 : 1;
    } else if (argc >= 2 && same(argv[1], "PUSH")) {
        push_keys(argc, argv);
    } else if (argc == 2 && same(argv[1], "KEYS")) {
        show_keys();
    } else {
        write_line("PROBE MODE | SET mode | ARGS ... | FAR | GATE | PUSH code... | KEYS");
        return 2;
    }
    return 0;
}
