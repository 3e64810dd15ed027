// Keys of the host keyboard as the PC BIOS would put them in its buffer: scan code << 8 |
// character, for the US layout a BIOS knows without a keyboard driver.
#ifndef KARVELO_HOST_BIOS_KEYS_H
#define KARVELO_HOST_BIOS_KEYS_H

#include <SDL_keyboard.h>

#include <cstdint>

namespace vpc {

// The key's physical position decides, as the scan code does on a PC; Alt goes before Ctrl,
// Ctrl before Shift, and Caps Lock turns letters upper case. 0: the BIOS would store nothing
// (a modifier alone, a combination it has no code for, a key it does not know).
uint16_t bios_key_code(SDL_Scancode key, uint16_t modifiers);

}  // namespace vpc

#endif
