#pragma once
// The glyphs of the PC text screen's code page 437, as Unicode characters.

#include <array>
#include <optional>
#include <string>

namespace carryon {

// The Unicode character that shows `code` on the PC text screen; codes 1 to
// 31 and 127 are the screen's symbols (1 is U+263A), 0 shows as a blank.
char32_t cp437ToUnicode(unsigned char code);

// The code of the page that shows `ch`, or nothing where the page lacks it.
// Code 0 is never given: it is not a character of any text.
std::optional<unsigned char> unicodeToCp437(char32_t ch);

// Appends `ch` encoded as UTF-8.
void appendUtf8(std::string& out, char32_t ch);

// The bytes each code is written as: its code page 437 character in UTF-8,
// or in another locale itself for codes 32 to 126 and '?' for the others.
std::array<std::string, 256> glyphTable(bool utf8);

}  // namespace carryon
