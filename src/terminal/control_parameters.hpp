#pragma once
// The parameters of a control sequence, as the key decoder and the reader
// of the terminal's answers take them apart.

#include <charconv>
#include <optional>
#include <string_view>

namespace carryon {

// Parameters that are numbers split by ';' and nothing else (no private
// marker, no ':' and no intermediate byte), at least one byte of them.
constexpr bool plainParameters(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789;") == std::string_view::npos;
}

// One number of the parameters, digits only; an empty one is 1, the
// default. Nothing for anything else, or a number past int.
inline std::optional<int> parameterNumber(std::string_view text) {
    int value = 1;
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (text.empty()) return value;
    auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || last != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace carryon
