// The program's files in a web page: read from the page's one copy of each download
// (the downloads in karvelo-player.js), a piece at a time into the program's memory, as DOS reads a
// disk. While a download is still arriving, a read beyond its end waits for the bytes through the
// page's wait (web_yield), so the page goes on, keys are kept in the BIOS buffer and a
// paused player stays paused; a read comes up short only when the download ended short.
//
// This file stands in for the virtual PC's POSIX file layer in the page's program, with the
// same results: a handle above 0 or 0, byte totals, a position or -1.
#include <map>

#include "platform.h"
#include "web_page.h"

namespace {

struct OpenFile {
    int file;           // the page's number for the download
    uint32_t position;  // where the next read starts
};

std::map<uint16_t, OpenFile>& handles() {
    static std::map<uint16_t, OpenFile> open;
    return open;
}

const uint16_t FIRST_HANDLE = 5;  // after DOS's five standard handles
const uint16_t LAST_HANDLE = 0x7FFF;

OpenFile* find(uint16_t handle) {
    const auto it = handles().find(handle);
    return it == handles().end() ? nullptr : &it->second;
}

// Until more of the file has come: the page wakes the program when it does, or a key, or a
// player going on after a pause; a second at most, as a backstop.
void wait_for_bytes() {
    web_yield(1000);
}

// The file's whole size, once the download has ended.
int32_t whole_size(int file) {
    for (;;) {
        const double size = web_file_size(file);
        if (size >= 0) return size > 0x7FFFFFFF ? -1 : static_cast<int32_t>(size);
        wait_for_bytes();
    }
}

}  // namespace

uint16_t file_open(const char* path, uint8_t mode) {
    if ((mode & 0x07) != 0) return 0;  // the page's files are read only
    const int file = web_file_open(path);
    if (file <= 0) return 0;
    uint16_t handle = FIRST_HANDLE;
    while (handles().count(handle) != 0) {
        if (handle == LAST_HANDLE) {
            web_file_close(file);
            return 0;
        }
        ++handle;
    }
    handles()[handle] = {file, 0};
    return handle;
}

void file_close(uint16_t handle) {
    OpenFile* open = find(handle);
    if (open == nullptr) return;
    web_file_close(open->file);
    handles().erase(handle);
}

int32_t file_transfer(uint16_t handle, FarPtr buffer, int32_t count, uint8_t function) {
    if (function != DOS_READ) return 0;
    int32_t total = 0;
    while (count > 0) {
        OpenFile* open = find(handle);
        if (open == nullptr) break;
        const uint16_t piece = count > FILE_PIECE ? FILE_PIECE : static_cast<uint16_t>(count);
        const int moved = web_file_read(open->file, open->position, buffer, piece);
        if (moved < 0) {  // not here yet
            wait_for_bytes();
            continue;
        }
        open->position += static_cast<uint32_t>(moved);
        total += moved;
        count -= moved;
        if (moved < piece) break;  // the end of the file
        buffer = far_advance(buffer, piece);
    }
    return total;
}

int32_t file_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    OpenFile* open = find(handle);
    if (open == nullptr) return -1;
    int64_t from;
    switch (whence) {
        case SEEK_FROM_START:
            from = 0;
            break;
        case SEEK_FROM_CURRENT:
            from = open->position;
            break;
        case SEEK_FROM_END:
            from = whole_size(open->file);
            if (from < 0) return -1;
            break;
        default:
            return -1;
    }
    const int64_t position = from + offset;
    if (position < 0 || position > 0x7FFFFFFF) return -1;
    open->position = static_cast<uint32_t>(position);
    return static_cast<int32_t>(position);
}

int32_t file_tell(uint16_t handle) {
    return file_seek(handle, 0, SEEK_FROM_CURRENT);
}
