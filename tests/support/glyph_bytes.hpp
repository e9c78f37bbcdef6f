#pragma once
// How the test terminals split the bytes they are sent into glyphs.

#include <cstddef>
#include <string>
#include <string_view>

namespace carryon::testing {

// The length of the glyph whose first byte is bytes[i] (not one of the
// control bytes a terminal acts on): one byte, or in UTF-8 one whole
// character. 0 and `wrong` set where it is no glyph: another control byte,
// or a character broken or cut short.
inline std::size_t glyphLength(std::string_view bytes, std::size_t i, bool utf8, std::string& wrong) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7f) {
        wrong = "control byte " + std::to_string(byte);
        return 0;
    }
    if (!utf8 || byte < 0x80) return 1;
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    if (length > 0 && i + length <= bytes.size()) return length;
    wrong = "broken UTF-8";
    return 0;
}

} // namespace carryon::testing
