/*
 * Keeps one in-memory file, one picture and one colour map for the whole process and reuses them
 * for each input. A target calls begin_input first, then input_file, and expect_all_released once
 * it has closed its handles. Failed checks end in require, which aborts so that the fuzzer records
 * the input.
 */
#include "fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "vpc_display.h"
#include "vpc_heap.h"
#include "vpc_host_file.h"
#include "vpc.h"
#include "vpc_clock.h"

namespace fuzzing {
namespace {

constexpr uint64_t MIDDAY = vpc::CLOCKS_PER_DAY / 2;

// An anonymous in-memory file, rewritten for every input; its /proc name opens a fresh
// description of it with its own position, as a path on disk would.
struct InputFile {
    int fd = -1;
    std::string path;
};

InputFile& input() {
    static InputFile file;
    // Created on first use; the descriptor then stays open, which keeps the /proc path valid.
    if (file.fd < 0) {
        file.fd = memfd_create("karvelo-fuzz-input", 0);
        require(file.fd >= 0, "memfd_create failed");
        file.path = "/proc/self/fd/" + std::to_string(file.fd);
    }
    return file;
}

}  // namespace

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

void begin_input() {
    static bool once = false;
    if (!once) {
        vpc::set_display(std::make_unique<vpc::NoDisplay>());
        once = true;
    }
    vpc::clock_use_virtual(MIDDAY);
    vpc::reset();
    vpc::heap_reset_budget();
}

const char* input_file(const uint8_t* data, size_t size) {
    InputFile& file = input();
    // Emptying the file first drops the tail of a longer earlier input; with size 0 it simply
    // stays empty.
    require(ftruncate(file.fd, 0) == 0, "ftruncate failed");
    size_t done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked, so the loop resumes at done.
        const ssize_t n = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
        require(n > 0, "pwrite failed");
        done += static_cast<size_t>(n);
    }
    return file.path.c_str();
}

ScreenDesc* exact_screen() {
    static ScreenDesc screen;
    static uint8_t* pixels = static_cast<uint8_t*>(std::malloc(SCREEN_BYTES));
    static uint8_t* colours = static_cast<uint8_t*>(std::malloc(COLOUR_MAP_BYTES));
    // The descriptor is rebuilt on each call, but both blocks keep the bytes the previous input
    // left.
    screen = ScreenDesc{SCREEN_HEIGHT, pixels, colours};
    return &screen;
}

void expect_all_released() {
    require(vpc::files_open() == 0, "a file handle left open");
    require(vpc::heap_blocks_in_use() == 0, "a heap block left in use");
}

}  // namespace fuzzing
