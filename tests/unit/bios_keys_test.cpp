/*
 * Checks the 16-bit codes that bios_key_code gives for an SDL scancode and a set of modifier bits:
 * the scan code in the high byte, the character in the low byte, and 0 for a press that stores
 * nothing. The static_asserts come first because the tests pass SDL's constants straight in, which
 * works while both sets of numbers agree. Two tests walk tables of Case rows, and the other two
 * loop over keys and derive what they expect. No state passes from one call to the next.
 */
#include "vpc_bios_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

using vpc::bios_key_code;

// SDL's key state goes in as it is: its scancodes are the HID usages, its modifier bits ours.
static_assert(+SDL_SCANCODE_A == +vpc::USAGE_A && +SDL_SCANCODE_KP_ENTER == +vpc::USAGE_KP_ENTER);
// The unary plus turns each enumerator into a plain integer, so constants of two different enum
// types can be compared without a warning.
static_assert(+SDL_SCANCODE_KP_DIVIDE == +vpc::USAGE_KP_DIVIDE &&
              +SDL_SCANCODE_KP_0 == +vpc::USAGE_KP_0 &&
              +SDL_SCANCODE_KP_PERIOD == +vpc::USAGE_KP_PERIOD && +KMOD_NUM == +vpc::MOD_NUM);
// SDL's SHIFT, CTRL and ALT masks each hold the left and the right bit, so the tables may pass one
// side, such as KMOD_LCTRL, or both.
static_assert(+KMOD_SHIFT == +vpc::MOD_SHIFT && +KMOD_CTRL == +vpc::MOD_CTRL &&
              +KMOD_ALT == +vpc::MOD_ALT && +KMOD_CAPS == +vpc::MOD_CAPS);

namespace {

struct Case {
    SDL_Scancode key;
    uint16_t modifiers;
    uint16_t code;
};

}  // namespace

TEST(BiosKeys, CodesAsTheBiosStoresThem) {
    // The high byte is not fixed for a key: F1 gives 3Bh alone, 54h with Shift, 5Eh with Ctrl and
    // 68h with Alt. A low byte of 0 means a key without a character, so Ctrl+2 as 0300h is still a
    // code.
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},         {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},        {SDL_SCANCODE_X, KMOD_RALT, 0x2D00},
        {SDL_SCANCODE_Z, KMOD_RSHIFT, 0x2C5A},       {SDL_SCANCODE_M, KMOD_RCTRL, 0x320D},
        {SDL_SCANCODE_1, KMOD_NONE, 0x0231},         {SDL_SCANCODE_1, KMOD_SHIFT, 0x0221},
        {SDL_SCANCODE_0, KMOD_ALT, 0x8100},          {SDL_SCANCODE_2, KMOD_CTRL, 0x0300},
        {SDL_SCANCODE_6, KMOD_CTRL, 0x071E},         {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_RETURN, KMOD_CTRL, 0x1C0A},    {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},    {SDL_SCANCODE_ESCAPE, KMOD_ALT, 0x0100},
        {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},     {SDL_SCANCODE_SPACE, KMOD_ALT, 0x3920},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08}, {SDL_SCANCODE_BACKSPACE, KMOD_CTRL, 0x0E7F},
        {SDL_SCANCODE_TAB, KMOD_NONE, 0x0F09},       {SDL_SCANCODE_TAB, KMOD_SHIFT, 0x0F00},
        {SDL_SCANCODE_TAB, KMOD_CTRL, 0x9400},       {SDL_SCANCODE_TAB, KMOD_ALT, 0xA500},
        {SDL_SCANCODE_UP, KMOD_NONE, 0x4800},        {SDL_SCANCODE_DOWN, KMOD_SHIFT, 0x5000},
        {SDL_SCANCODE_LEFT, KMOD_CTRL, 0x7300},      {SDL_SCANCODE_RIGHT, KMOD_ALT, 0x9D00},
        {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},        {SDL_SCANCODE_F1, KMOD_SHIFT, 0x5400},
        {SDL_SCANCODE_F1, KMOD_CTRL, 0x5E00},        {SDL_SCANCODE_F1, KMOD_ALT, 0x6800},
        {SDL_SCANCODE_F10, KMOD_NONE, 0x4400},       {SDL_SCANCODE_F10, KMOD_ALT, 0x7100},
        {SDL_SCANCODE_F12, KMOD_NONE, 0x8600},       {SDL_SCANCODE_F12, KMOD_SHIFT, 0x8800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bios_key_code(c.key, c.modifiers), c.code)
            << SDL_GetScancodeName(c.key) << " with modifiers " << c.modifiers;
    }
}

TEST(BiosKeys, EveryLetterKeepsItsScanCodeAndFollowsShiftCtrlAltAndCapsLock) {
    for (int i = 0; i < 26; ++i) {
        // SDL numbers A to Z consecutively, so adding i walks the alphabet.
        const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
        const uint16_t plain = bios_key_code(key, KMOD_NONE);
        // The plain code supplies the scan byte that the other combinations must keep. For C it is
        // 2E63h, so scan is 2E00h and Ctrl must give 2E03h.
        const uint16_t scan = plain & 0xFF00;
        EXPECT_EQ(plain & 0xFF, 'a' + i);
        EXPECT_EQ(bios_key_code(key, KMOD_SHIFT), scan | ('A' + i));
        EXPECT_EQ(bios_key_code(key, KMOD_CAPS), scan | ('A' + i));
        // Shift and Caps Lock cancel each other for letters. The next two lines fix the
        // precedence: Ctrl wins over Shift, and Alt wins over Ctrl and clears the character.
        EXPECT_EQ(bios_key_code(key, KMOD_CAPS | KMOD_LSHIFT), plain);
        EXPECT_EQ(bios_key_code(key, KMOD_CTRL | KMOD_SHIFT), scan | (i + 1));
        EXPECT_EQ(bios_key_code(key, KMOD_ALT | KMOD_CTRL), scan);
    }
    // Caps Lock leaves the digits alone, as on a PC.
    EXPECT_EQ(bios_key_code(SDL_SCANCODE_5, KMOD_CAPS), 0x0635);
    // Num Lock changes nothing here.
    EXPECT_EQ(bios_key_code(SDL_SCANCODE_Q, KMOD_NUM), 0x1071);
}

TEST(BiosKeys, ModifiersAloneAndKeysWithoutACodePutNothing) {
    for (SDL_Scancode key :
         {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
          SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_CAPSLOCK,
          SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_UNKNOWN}) {
        EXPECT_EQ(bios_key_code(key, KMOD_NONE), 0) << SDL_GetScancodeName(key);
        // A held Shift key also sets its own modifier bit, so the pair must give 0 as well.
        EXPECT_EQ(bios_key_code(key, KMOD_SHIFT), 0) << SDL_GetScancodeName(key);
    }
    // Ctrl with a digit that has no control character: nothing, as on a PC.
    EXPECT_EQ(bios_key_code(SDL_SCANCODE_1, KMOD_CTRL), 0);
}

TEST(BiosKeys, TheKeypadFollowsNumLockWhichShiftTurnsRound) {
    // Num Lock and Shift act as an exclusive or: exactly one of them gives the digit. Ctrl
    // overrides Num Lock, so Ctrl with keypad 7 is 7700h either way round, while Alt with a keypad
    // digit stores nothing.
    const Case cases[] = {
        {SDL_SCANCODE_KP_1, KMOD_NUM, 0x4F31},
        {SDL_SCANCODE_KP_1, KMOD_NONE, 0x4F00},
        {SDL_SCANCODE_KP_1, KMOD_NUM | KMOD_SHIFT, 0x4F00},
        {SDL_SCANCODE_KP_1, KMOD_SHIFT, 0x4F31},
        {SDL_SCANCODE_KP_0, KMOD_NUM, 0x5230},
        {SDL_SCANCODE_KP_9, KMOD_NONE, 0x4900},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
        {SDL_SCANCODE_KP_5, KMOD_NUM, 0x4C35},
        {SDL_SCANCODE_KP_5, KMOD_NONE, 0x4CF0},
        {SDL_SCANCODE_KP_8, KMOD_CTRL, 0x8D00},
        {SDL_SCANCODE_KP_7, KMOD_CTRL | KMOD_NUM, 0x7700},
        {SDL_SCANCODE_KP_3, KMOD_ALT, 0},
        {SDL_SCANCODE_KP_MINUS, KMOD_NONE, 0x4A2D},
        {SDL_SCANCODE_KP_PLUS, KMOD_SHIFT, 0x4E2B},
        {SDL_SCANCODE_KP_MULTIPLY, KMOD_ALT, 0x3700},
        {SDL_SCANCODE_KP_DIVIDE, KMOD_NUM, 0xE02F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bios_key_code(c.key, c.modifiers), c.code)
            << SDL_GetScancodeName(c.key) << " with modifiers " << c.modifiers;
    }
}
