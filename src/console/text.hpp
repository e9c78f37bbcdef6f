#pragma once
// Texts of the console and the game: 8-bit character codes 0 to 255 held as
// values and compared byte for byte. A KeyText is the result of one keyboard
// poll: "" (no key), one character code, or code 0 and a PC scan code.

#include <string>
#include <string_view>

namespace carryon {

using Text = std::string;
using KeyText = std::string;

inline constexpr unsigned char codeOf(char c) { return static_cast<unsigned char>(c); }
inline constexpr char charOf(unsigned code) { return static_cast<char>(static_cast<unsigned char>(code)); }

// The KeyText of a key that produces no character: code 0, then its scan code.
inline KeyText scanKey(unsigned scanCode) { return KeyText{'\0', charOf(scanCode)}; }
inline KeyText charKey(unsigned code) { return KeyText(1, charOf(code)); }

}  // namespace carryon
