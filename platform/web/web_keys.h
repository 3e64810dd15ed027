// The browser's keys as the virtual PC's keyboard takes them.
#ifndef KARVELO_WEB_KEYS_H
#define KARVELO_WEB_KEYS_H

#include <cstdint>

namespace web_host {

// The USB HID usage of a KeyboardEvent.code ("KeyA", "Digit1", "ArrowUp", ...): the key's
// physical position, whatever the layout prints on it. 0 for a key the BIOS has no code for.
uint16_t usage_from_code(const char* code);

// The BIOS code of a key press with the modifiers and lock states the event reports; 0 for
// none. Num Lock makes the keypad's keys digits, as on a PC.
uint16_t web_key_code(const char* code, bool shift, bool ctrl, bool alt, bool caps_lock,
                      bool num_lock);

}  // namespace web_host

#endif
