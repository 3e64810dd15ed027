// Start-up of KARVELO.COM after start.S: keep 64 KiB of memory and give the rest back to DOS
// for frame buffers, split the command tail into argc/argv, run the program, end with its
// value.
#include "karvelo.h"
#include "platform.h"
#include "status.h"

namespace {

const uint16_t PSP_ENVIRONMENT = 0x2C;  // segment of the environment block
const uint16_t PSP_TAIL = 0x80;         // length byte, then the text, ended by CR
const uint16_t SEGMENT_PARAGRAPHS = 0x1000;
const int MAX_ARGS = 64;
const uint16_t PATH_BYTES = 128;
// An environment block is at most 32 KiB; stop looking beyond that.
const uint16_t ENVIRONMENT_LIMIT = 0x8000;

char command_tail[128];
char program_path[PATH_BYTES];
char* arguments[MAX_ARGS + 1];

FarPtr psp() {
    return far_from_near(nullptr);
}

uint16_t psp_word(uint16_t offset) {
    return static_cast<uint16_t>(far_read8(psp(), offset) |
                                 (far_read8(psp(), static_cast<uint16_t>(offset + 1)) << 8));
}

[[noreturn]] void dos_exit(uint8_t value) {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_EXIT, value);
    call_interrupt(INT_DOS, &regs, &regs);
    for (;;) {
    }
}

// Keep exactly our own segment; what follows it becomes DOS's again.
bool shrink_memory() {
    IntRegs regs = {};
    regs.ax = reg_word(DOS_RESIZE, 0);
    regs.bx = SEGMENT_PARAGRAPHS;
    regs.es = psp().segment;
    return (call_interrupt(INT_DOS, &regs, &regs) & FLAG_CARRY) == 0;
}

// The program's path follows the environment's strings, their closing empty string and a
// count word. Left empty where DOS gives none.
void read_program_path() {
    program_path[0] = '\0';
    const uint16_t segment = psp_word(PSP_ENVIRONMENT);
    if (segment == 0) return;
    const FarPtr env = {0, segment};
    uint16_t i = 0;
    while (i < ENVIRONMENT_LIMIT && (far_read8(env, i) != 0 || far_read8(env, i + 1) != 0)) ++i;
    if (i >= ENVIRONMENT_LIMIT) return;
    i = static_cast<uint16_t>(i + 2);
    const uint16_t count = static_cast<uint16_t>(far_read8(env, i) | (far_read8(env, i + 1) << 8));
    if (count == 0) return;
    i = static_cast<uint16_t>(i + 2);
    uint16_t n = 0;
    for (; n + 1 < PATH_BYTES; ++n) {
        const uint8_t c = far_read8(env, static_cast<uint16_t>(i + n));
        if (c == 0) break;
        program_path[n] = static_cast<char>(c);
    }
    program_path[n] = '\0';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Words split at blanks; double quotes group blanks into a word and are dropped. The words
// are packed in place in command_tail, each ended by a zero.
int split_command_tail() {
    uint16_t length = far_read8(psp(), PSP_TAIL);
    if (length > 126) length = 126;
    uint16_t n = 0;
    for (; n < length; ++n) {
        const char c = static_cast<char>(far_read8(psp(), static_cast<uint16_t>(PSP_TAIL + 1 + n)));
        if (c == '\r') break;
        command_tail[n] = c;
    }
    command_tail[n] = '\0';

    int argc = 1;
    uint16_t read = 0;
    uint16_t write = 0;
    while (argc < MAX_ARGS) {
        while (is_blank(command_tail[read])) ++read;
        if (command_tail[read] == '\0') break;
        arguments[argc++] = &command_tail[write];
        bool quoted = false;
        for (;;) {
            const char c = command_tail[read];
            if (c == '\0') break;
            ++read;
            if (c == '"') {
                quoted = !quoted;
            } else if (is_blank(c) && !quoted) {
                break;
            } else {
                command_tail[write++] = c;
            }
        }
        command_tail[write++] = '\0';
    }
    arguments[argc] = nullptr;
    return argc;
}

}  // namespace

// Less than a segment of memory: nothing of ours beyond the image may be touched.
extern "C" [[noreturn]] void dos_too_small() {
    write_line(status_text(ST_NO_MEMORY));
    dos_exit(1);
}

extern "C" [[noreturn]] void dos_start() {
    if (!shrink_memory()) dos_too_small();
    read_program_path();
    arguments[0] = program_path;
    int argc = split_command_tail();
    // "/?" asks for the usage, as it does of every DOS program; no DOS file name has a "?".
    if (argc == 2 && arguments[1][0] == '/' && arguments[1][1] == '?' && arguments[1][2] == '\0') {
        argc = 1;
    }
    dos_exit(static_cast<uint8_t>(karvelo_main(argc, arguments)));
}
