#pragma once
// The key codes the console acts on: character codes of one-character
// KeyTexts, and the PC keyboard scan codes of two-character ones.

#include "console/text.hpp"

namespace carryon::keys {

// Character codes.
inline constexpr unsigned ctrlB = 2, ctrlC = 3, ctrlE = 5, ctrlF = 6, ctrlG = 7;
inline constexpr unsigned backspace = 8, tab = 9, ctrlJ = 10, ctrlK = 11, ctrlL = 12;
inline constexpr unsigned enter = 13, ctrlN = 14, ctrlR = 18, ctrlU = 21;
inline constexpr unsigned escape = 27, ctrlBackslash = 28, ctrlRightBracket = 29;
inline constexpr unsigned ctrl6 = 30, ctrlMinus = 31;

// Scan codes: the second code of a two-character KeyText.
namespace scan {
inline constexpr unsigned ctrlBreak = 0;
inline constexpr unsigned ctrl2 = 3;  // Ctrl+@, a NUL byte
inline constexpr unsigned altEscape = 1;
inline constexpr unsigned altBackspace = 14;
inline constexpr unsigned shiftTab = 15;
inline constexpr unsigned altEnter = 28;
inline constexpr unsigned f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr unsigned f10 = 68;
inline constexpr unsigned home = 71, up = 72, pageUp = 73, keypad5 = 76;
inline constexpr unsigned left = 75, right = 77, end = 79, down = 80, pageDown = 81;
inline constexpr unsigned insert = 82, del = 83;
inline constexpr unsigned shiftF1 = 84, ctrlF1 = 94, altF1 = 104;
inline constexpr unsigned ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117;
inline constexpr unsigned ctrlPageDown = 118, ctrlHome = 119;
inline constexpr unsigned ctrlPageUp = 132;
inline constexpr unsigned f11 = 133, f12 = 134, shiftF11 = 135, shiftF12 = 136;
inline constexpr unsigned ctrlF11 = 137, ctrlF12 = 138, altF11 = 139, altF12 = 140;
inline constexpr unsigned ctrlUp = 141, ctrlDown = 145, ctrlInsert = 146, ctrlDelete = 147;
inline constexpr unsigned altHome = 151, altUp = 152, altPageUp = 153, altLeft = 155;
inline constexpr unsigned altRight = 157, altEnd = 159, altDown = 160, altPageDown = 161;
inline constexpr unsigned ctrlTab = 148;
inline constexpr unsigned altInsert = 162, altDelete = 163, altTab = 165;
// A sequence the decoder swallowed but knows no key for. No PC key has it.
inline constexpr unsigned unknown = 255;
}  // namespace scan

inline bool isScan(const KeyText& key, unsigned scanCode) {
    return key.size() == 2 && key[0] == '\0' && codeOf(key[1]) == scanCode;
}
inline bool isChar(const KeyText& key, unsigned code) { return key.size() == 1 && codeOf(key[0]) == code; }

}  // namespace carryon::keys
