/*
 * Turns a browser's key name into a BIOS code in two steps. The name first becomes a HID usage, by
 * arithmetic for letters, digits and function keys and by a table for the rest; the usage and the
 * modifier bits then go to vpc::bios_key_code. An unknown name becomes usage 0, which is passed on
 * like any other. No state is kept between calls.
 */
#include "web_keys.h"

#include <cstring>

#include "vpc_bios_keys.h"

namespace web_host {
namespace {

struct Named {
    const char* code;
    uint16_t usage;
};

constexpr Named named[] = {
    {"Enter", vpc::USAGE_RETURN},
    {"Escape", vpc::USAGE_ESCAPE},
    {"Backspace", vpc::USAGE_BACKSPACE},
    {"Tab", vpc::USAGE_TAB},
    {"Space", vpc::USAGE_SPACE},
    {"Minus", vpc::USAGE_MINUS},
    {"Equal", vpc::USAGE_EQUALS},
    {"BracketLeft", vpc::USAGE_LEFTBRACKET},
    {"BracketRight", vpc::USAGE_RIGHTBRACKET},
    {"Backslash", vpc::USAGE_BACKSLASH},
    {"Semicolon", vpc::USAGE_SEMICOLON},
    {"Quote", vpc::USAGE_APOSTROPHE},
    {"Backquote", vpc::USAGE_GRAVE},
    {"Comma", vpc::USAGE_COMMA},
    {"Period", vpc::USAGE_PERIOD},
    {"Slash", vpc::USAGE_SLASH},
    {"Insert", vpc::USAGE_INSERT},
    {"Home", vpc::USAGE_HOME},
    {"PageUp", vpc::USAGE_PAGEUP},
    {"Delete", vpc::USAGE_DELETE},
    {"End", vpc::USAGE_END},
    {"PageDown", vpc::USAGE_PAGEDOWN},
    {"ArrowRight", vpc::USAGE_RIGHT},
    {"ArrowLeft", vpc::USAGE_LEFT},
    {"ArrowDown", vpc::USAGE_DOWN},
    {"ArrowUp", vpc::USAGE_UP},
    {"NumpadEnter", vpc::USAGE_KP_ENTER},
    {"NumpadDivide", vpc::USAGE_KP_DIVIDE},
    {"NumpadMultiply", vpc::USAGE_KP_MULTIPLY},
    {"NumpadSubtract", vpc::USAGE_KP_MINUS},
    {"NumpadAdd", vpc::USAGE_KP_PLUS},
    {"NumpadDecimal", vpc::USAGE_KP_PERIOD},
};

// On a match `*rest` points into `text` itself, just past the prefix; otherwise it is left as it
// was, so callers look at it only after a true result.
bool starts_with(const char* text, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    *rest = text + n;
    return true;
}

}  // namespace

uint16_t usage_from_code(const char* code) {
    const char* rest = nullptr;
    // "KeyA" to "KeyZ" and "Digit0" to "Digit9"; the HID digits run 1 to 9, then 0.
    if (starts_with(code, "Key", &rest) && rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] == 0) {
        // Relies on the letters' usages being consecutive: "KeyC" gives USAGE_A + 2.
        return static_cast<uint16_t>(vpc::USAGE_A + (rest[0] - 'A'));
    }
    if (starts_with(code, "Digit", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
        return rest[0] == '0' ? vpc::USAGE_0
                              : static_cast<uint16_t>(vpc::USAGE_1 + (rest[0] - '1'));
    }
    // "Numpad0" to "Numpad9"; the HID keypad digits, like the others, run 1 to 9, then 0.
    if (starts_with(code, "Numpad", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
        return rest[0] == '0' ? vpc::USAGE_KP_0
                              : static_cast<uint16_t>(vpc::USAGE_KP_1 + (rest[0] - '1'));
    }
    // "F1" to "F12".
    if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        // "F12" starts as 1, then becomes 1 * 10 + 2 = 12, and ends as USAGE_F1 + 11.
        int n = code[1] - '0';
        if (code[2] >= '0' && code[2] <= '9' && code[3] == 0) {
            n = n * 10 + (code[2] - '0');
        } else if (code[2] != 0) {
            // Refuses trailing characters, as in "F1x" or "F123".
            return 0;
        }
        // Two digits can reach 99, so "F13" and above are turned away here.
        return n <= 12 ? static_cast<uint16_t>(vpc::USAGE_F1 + n - 1) : 0;
    }
    // "NumpadEnter" and its like pass the prefix test above but fail the digit test, and so are
    // found here.
    for (const Named& k : named) {
        if (std::strcmp(k.code, code) == 0) return k.usage;
    }
    return 0;
}

uint16_t web_key_code(const char* code, bool shift, bool ctrl, bool alt, bool caps_lock,
                      bool num_lock) {
    // The flags do not say which side's key is down, so the left one's bit stands for both.
    const uint16_t modifiers = static_cast<uint16_t>(
        (shift ? vpc::MOD_LSHIFT : 0) | (ctrl ? vpc::MOD_LCTRL : 0) | (alt ? vpc::MOD_LALT : 0) |
        (caps_lock ? vpc::MOD_CAPS : 0) | (num_lock ? vpc::MOD_NUM : 0));
    return vpc::bios_key_code(usage_from_code(code), modifiers);
}

}  // namespace web_host
