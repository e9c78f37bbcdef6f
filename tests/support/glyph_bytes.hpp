#pragma once
// How the test terminals split the bytes they are sent into glyphs.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace carryon::testing {

// The glyph whose first byte is bytes[i] (not one of the control bytes a
// terminal acts on): one byte, or in UTF-8 one whole character. Empty, with
// the reason added to `faults`, where it is no glyph: another control byte,
// or a character broken or cut short.
inline std::string_view glyphAt(
    std::string_view bytes, std::size_t i, bool utf8, std::vector<std::string>& faults) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte == 0x7f) {
        faults.push_back("control byte " + std::to_string(byte));
        return {};
    }
    if (!utf8 || byte < 0x80) return bytes.substr(i, 1);
    const std::size_t length = byte >= 0xf8 ? 0 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    const auto continuation = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80;
    };
    bool whole = length > 0 && i + length <= bytes.size();
    for (std::size_t at = i + 1; whole && at < i + length; ++at) whole = continuation(at);
    if (whole) return bytes.substr(i, length);
    faults.emplace_back("broken UTF-8");
    return {};
}

}  // namespace carryon::testing
