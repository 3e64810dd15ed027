// Keys of the host keyboard as the PC BIOS would put them in its buffer: scan code << 8 |
// character, for the US layout a BIOS knows without a keyboard driver.
#ifndef KARVELO_VPC_BIOS_KEYS_H
#define KARVELO_VPC_BIOS_KEYS_H

#include <cstdint>

namespace vpc {

// A key's physical position as its USB HID usage (keyboard page): the numbers SDL's
// scancodes are, and what the browser's KeyboardEvent.code names stand for.
// clang-format off
enum KeyUsage : uint16_t {
    USAGE_A = 0x04, USAGE_B, USAGE_C, USAGE_D, USAGE_E, USAGE_F, USAGE_G, USAGE_H, USAGE_I,
    USAGE_J, USAGE_K, USAGE_L, USAGE_M, USAGE_N, USAGE_O, USAGE_P, USAGE_Q, USAGE_R, USAGE_S,
    USAGE_T, USAGE_U, USAGE_V, USAGE_W, USAGE_X, USAGE_Y, USAGE_Z,
    USAGE_1 = 0x1E, USAGE_2, USAGE_3, USAGE_4, USAGE_5, USAGE_6, USAGE_7, USAGE_8, USAGE_9,
    USAGE_0,
    USAGE_RETURN = 0x28, USAGE_ESCAPE, USAGE_BACKSPACE, USAGE_TAB, USAGE_SPACE, USAGE_MINUS,
    USAGE_EQUALS, USAGE_LEFTBRACKET, USAGE_RIGHTBRACKET, USAGE_BACKSLASH,
    USAGE_SEMICOLON = 0x33, USAGE_APOSTROPHE, USAGE_GRAVE, USAGE_COMMA, USAGE_PERIOD,
    USAGE_SLASH,
    USAGE_F1 = 0x3A, USAGE_F2, USAGE_F3, USAGE_F4, USAGE_F5, USAGE_F6, USAGE_F7, USAGE_F8,
    USAGE_F9, USAGE_F10, USAGE_F11, USAGE_F12,
    USAGE_INSERT = 0x49, USAGE_HOME, USAGE_PAGEUP, USAGE_DELETE, USAGE_END, USAGE_PAGEDOWN,
    USAGE_RIGHT, USAGE_LEFT, USAGE_DOWN, USAGE_UP,
    USAGE_KP_DIVIDE = 0x54, USAGE_KP_MULTIPLY, USAGE_KP_MINUS, USAGE_KP_PLUS, USAGE_KP_ENTER,
    USAGE_KP_1, USAGE_KP_2, USAGE_KP_3, USAGE_KP_4, USAGE_KP_5, USAGE_KP_6, USAGE_KP_7,
    USAGE_KP_8, USAGE_KP_9, USAGE_KP_0, USAGE_KP_PERIOD,
};

// Modifier keys held, as bits: SDL's KMOD_* values, so that its key state passes as it is.
enum KeyModifier : uint16_t {
    MOD_LSHIFT = 0x0001, MOD_RSHIFT = 0x0002, MOD_SHIFT = 0x0003,
    MOD_LCTRL = 0x0040, MOD_RCTRL = 0x0080, MOD_CTRL = 0x00C0,
    MOD_LALT = 0x0100, MOD_RALT = 0x0200, MOD_ALT = 0x0300,
    MOD_NUM = 0x1000, MOD_CAPS = 0x2000,
};
// clang-format on

// The key's physical position decides, as the scan code does on a PC; Alt goes before Ctrl,
// Ctrl before Shift, Caps Lock turns letters upper case and Num Lock (which Shift turns round)
// makes the keypad's keys digits. 0: the BIOS would store nothing
// (a modifier alone, a combination it has no code for, a key it does not know).
uint16_t bios_key_code(uint16_t usage, uint16_t modifiers);

}  // namespace vpc

#endif
