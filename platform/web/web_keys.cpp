#include "web_keys.h"

#include <cstring>

#include "bios_keys.h"

namespace web_host {
namespace {

struct Named {
    const char* code;
    uint16_t usage;
};

constexpr Named named[] = {
    {"Enter", USAGE_RETURN},
    {"Escape", USAGE_ESCAPE},
    {"Backspace", USAGE_BACKSPACE},
    {"Tab", USAGE_TAB},
    {"Space", USAGE_SPACE},
    {"Minus", USAGE_MINUS},
    {"Equal", USAGE_EQUALS},
    {"BracketLeft", USAGE_LEFTBRACKET},
    {"BracketRight", USAGE_RIGHTBRACKET},
    {"Backslash", USAGE_BACKSLASH},
    {"Semicolon", USAGE_SEMICOLON},
    {"Quote", USAGE_APOSTROPHE},
    {"Backquote", USAGE_GRAVE},
    {"Comma", USAGE_COMMA},
    {"Period", USAGE_PERIOD},
    {"Slash", USAGE_SLASH},
    {"Insert", USAGE_INSERT},
    {"Home", USAGE_HOME},
    {"PageUp", USAGE_PAGEUP},
    {"Delete", USAGE_DELETE},
    {"End", USAGE_END},
    {"PageDown", USAGE_PAGEDOWN},
    {"ArrowRight", USAGE_RIGHT},
    {"ArrowLeft", USAGE_LEFT},
    {"ArrowDown", USAGE_DOWN},
    {"ArrowUp", USAGE_UP},
    {"NumpadEnter", USAGE_KP_ENTER},
    {"NumpadDivide", USAGE_KP_DIVIDE},
    {"NumpadMultiply", USAGE_KP_MULTIPLY},
    {"NumpadSubtract", USAGE_KP_MINUS},
    {"NumpadAdd", USAGE_KP_PLUS},
    {"NumpadDecimal", USAGE_KP_PERIOD},
};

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
        return static_cast<uint16_t>(USAGE_A + (rest[0] - 'A'));
    }
    if (starts_with(code, "Digit", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
        return rest[0] == '0' ? USAGE_0 : static_cast<uint16_t>(USAGE_1 + (rest[0] - '1'));
    }
    // "Numpad0" to "Numpad9"; the HID keypad digits, like the others, run 1 to 9, then 0.
    if (starts_with(code, "Numpad", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
        return rest[0] == '0' ? USAGE_KP_0 : static_cast<uint16_t>(USAGE_KP_1 + (rest[0] - '1'));
    }
    // "F1" to "F12".
    if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        int n = code[1] - '0';
        if (code[2] >= '0' && code[2] <= '9' && code[3] == 0) {
            n = n * 10 + (code[2] - '0');
        } else if (code[2] != 0) {
            return 0;
        }
        return n <= 12 ? static_cast<uint16_t>(USAGE_F1 + n - 1) : 0;
    }
    for (const Named& k : named) {
        if (std::strcmp(k.code, code) == 0) return k.usage;
    }
    return 0;
}

uint16_t web_key_code(const char* code, bool shift, bool ctrl, bool alt, bool caps_lock,
                      bool num_lock) {
    const uint16_t modifiers = static_cast<uint16_t>(
        (shift ? MOD_LSHIFT : 0) | (ctrl ? MOD_LCTRL : 0) | (alt ? MOD_LALT : 0) |
        (caps_lock ? MOD_CAPS : 0) | (num_lock ? MOD_NUM : 0));
    return bios_key_code(usage_from_code(code), modifiers);
}

}  // namespace web_host
