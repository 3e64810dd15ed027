// Checks that an FLI file is sound for any reader (sizes exact, every chunk inside its frame,
// the header's file size right) and decodes each stored frame with the player's frame reader.
#ifndef KARVELO_TESTS_FLI_CHECK_H
#define KARVELO_TESTS_FLI_CHECK_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "picture.h"

struct CheckedFli {
    int16_t frames = 0;  // the header's count
    int16_t speed = 0;
    std::vector<Picture> decoded;               // every stored frame, ring frame last
    std::vector<std::vector<uint16_t>> chunks;  // the chunk types of each stored frame
    std::set<uint16_t> types() const;
};

// Adds a test failure for each fault found.
CheckedFli check_fli(const std::vector<uint8_t>& bytes);
CheckedFli check_fli_file(const std::string& path);

// Same picture on screen: the same pixels, and the same colours where pixels use them.
bool same_on_screen(const Picture& a, const Picture& b);

// The picture as RGB, as the screen shows it: for comparing pictures whose indices may differ.
std::vector<uint8_t> shown(const Picture& picture);

std::vector<uint8_t> read_bytes(const std::string& path);

// The frames each picture of a pass holds: a frame with chunks and the empty frames after it.
std::vector<int> picture_frames(const CheckedFli& fli);

#endif
