#include "console/field_rules.hpp"

#include <algorithm>

namespace carryon {
namespace {

bool isFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<Text> parseAnswerLine(std::string_view line) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && isFieldSpace(line[i])) ++i;
    };
    skipSpace();
    Text answer;
    if (i < line.size() && line[i] == '"') {
        // Quoted: everything up to the closing quote (or the end), kept whole.
        const auto close = line.find('"', i + 1);
        answer = line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        // Unquoted: up to the first comma, less the blanks at its end.
        const auto comma = std::min(line.find(',', i), line.size());
        answer = line.substr(i, comma - i);
        answer.erase(answer.find_last_not_of(' ') + 1);
        i = comma;
    }
    skipSpace();
    if (i != line.size()) return std::nullopt;  // a second field, or text after the quotes
    return answer;
}

}  // namespace carryon
