#pragma once
// The PC keyboard's scan codes for its named keys, alone and with Shift,
// Ctrl or Alt, and for Alt with a character key. Shared by the terminal's
// key decoder (its built-in table and the keys read from the terminal's
// description) and the web page's key table, so a key means the same
// whichever of them names it.

#include <optional>

#include "console/keys.hpp"

namespace carryon::pc {

// A key and the scan codes it gives alone or with Shift, Ctrl or Alt.
// Shift alone changes only the function keys, as on the PC keyboard.
struct KeyCodes {
    unsigned plain, shift, ctrl, alt;
};

namespace codes = keys::scan;

inline constexpr KeyCodes noKey{codes::unknown, codes::unknown, codes::unknown, codes::unknown};
inline constexpr KeyCodes up{codes::up, codes::up, codes::ctrlUp, codes::altUp};
inline constexpr KeyCodes down{codes::down, codes::down, codes::ctrlDown, codes::altDown};
inline constexpr KeyCodes right{codes::right, codes::right, codes::ctrlRight, codes::altRight};
inline constexpr KeyCodes left{codes::left, codes::left, codes::ctrlLeft, codes::altLeft};
inline constexpr KeyCodes home{codes::home, codes::home, codes::ctrlHome, codes::altHome};
inline constexpr KeyCodes end{codes::end, codes::end, codes::ctrlEnd, codes::altEnd};
inline constexpr KeyCodes insert{codes::insert, codes::insert, codes::ctrlInsert, codes::altInsert};
inline constexpr KeyCodes del{codes::del, codes::del, codes::ctrlDelete, codes::altDelete};
inline constexpr KeyCodes pageUp{codes::pageUp, codes::pageUp, codes::ctrlPageUp, codes::altPageUp};
inline constexpr KeyCodes pageDown{codes::pageDown, codes::pageDown, codes::ctrlPageDown, codes::altPageDown};
inline constexpr KeyCodes keypad5{codes::keypad5, codes::keypad5, codes::unknown, codes::unknown};

// F1 to F12, n from 1.
constexpr KeyCodes function(unsigned n) {
    if (n >= 1 && n <= 10) {
        const unsigned k = n - 1;
        return {codes::f1 + k, codes::shiftF1 + k, codes::ctrlF1 + k, codes::altF1 + k};
    }
    if (n == 11) return {codes::f11, codes::shiftF11, codes::ctrlF11, codes::altF11};
    if (n == 12) return {codes::f12, codes::shiftF12, codes::ctrlF12, codes::altF12};
    return noKey;
}

// Shift with F1 to F10, n from 1, as the VT220-style F11 to F20 that rxvt
// and the Linux console send for them (CSI 23~ to CSI 34~): Shift is
// already in the key, so Ctrl and Alt with it act as with the plain key.
constexpr KeyCodes shiftedFunction(unsigned n) {
    const KeyCodes key = function(n);
    return {key.shift, key.shift, key.ctrl, key.alt};
}

// The modifier parameter m of every key form (xterm's CSI 1;m X and
// CSI n;m ~, konsole's SS3 m X, CSI code;m u and CSI 27;m;code~) is 1 plus
// the bits of what is held: Shift 1, Alt 2, Ctrl 4, Meta 8 (the kitty
// protocol: Super 8, Hyper 16, Meta 32, Caps Lock 64, Num Lock 128). Only
// Shift, Alt and Ctrl change a PC key's code: the locks are states, not
// keys held, and the PC has no Meta, Super or Hyper, so a key with them
// acts as the key without. The bits of Shift, Alt and Ctrl, or nothing for
// an m no protocol sends.
constexpr std::optional<unsigned> shiftAltCtrl(int modifier) {
    if (modifier < 1 || modifier > 256) return std::nullopt;
    return static_cast<unsigned>(modifier - 1) & 7u;
}
inline constexpr unsigned shiftBit = 1, altBit = 2, ctrlBit = 4;

// The code of a key with the modifier parameter m. The PC has no code for
// Ctrl+Alt with these keys.
constexpr unsigned withModifier(const KeyCodes& key, int modifier) {
    const auto bits = shiftAltCtrl(modifier);
    if (!bits) return codes::unknown;
    const bool shift = *bits & shiftBit, alt = *bits & altBit, ctrl = *bits & ctrlBit;
    if (alt && ctrl) return codes::unknown;
    if (ctrl) return key.ctrl;
    if (alt) return key.alt;
    return shift ? key.shift : key.plain;
}

// Alt with a character key gives the key's scan code: the PC keyboard's
// codes of Alt with the letters (either case), digits and signs of the US
// layout; the unknown key for any other character.
constexpr unsigned altScanCode(unsigned char c) {
    // clang-format off
    constexpr unsigned char letters[26] = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44}; // n-z
    // clang-format on
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return 120u + (c - '1');
    // clang-format off
    switch (c) {
    case '0': return 129; case '-': return 130; case '=': return 131;
    case '[': return 26;  case ']': return 27;  case ';': return 39;
    case '\'': return 40; case '`': return 41;  case '\\': return 43;
    case ',': return 51;  case '.': return 52;  case '/': return 53;
    default: return codes::unknown;
    }
    // clang-format on
}

}  // namespace carryon::pc
