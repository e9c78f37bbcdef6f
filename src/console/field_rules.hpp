#pragma once
// The field rules: what answer a finished answer line gives.

#include <optional>
#include <string_view>

#include "console/text.hpp"

namespace carryon {

// The answer taken from a finished line, or nothing when the line must be
// refused ("Redo from start").
std::optional<Text> parseAnswerLine(std::string_view line);

}  // namespace carryon
