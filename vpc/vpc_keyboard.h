// The BIOS keyboard buffer: room for 15 keys, each scan code << 8 | character.
#ifndef KARVELO_VPC_VPC_KEYBOARD_H
#define KARVELO_VPC_VPC_KEYBOARD_H

#include <cstddef>
#include <cstdint>

namespace vpc {

// The BIOS's ring of 16 words keeps one free to tell full from empty.
constexpr size_t KEY_BUFFER_SLOTS = 15;

constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_CTRL_C = 0x2E03;
constexpr uint16_t KEY_CTRL_BREAK = 0x0000;  // what the BIOS's Ctrl+Break handler stores

// False when the buffer is full: the key is lost, as on a PC.
bool key_push(uint16_t code);
size_t keys_waiting();

}  // namespace vpc

#endif
