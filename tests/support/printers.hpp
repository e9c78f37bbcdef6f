#pragma once
// How GoogleTest shows the console's small value types in a failure.

#include <ostream>

#include "console/console_state.hpp"

namespace carryon {

inline void PrintTo(const Position& at, std::ostream* os) {
    *os << "row " << at.row << ", column " << at.column;
}

inline void PrintTo(CursorStyle style, std::ostream* os) {
    switch (style) {
    case CursorStyle::hidden: *os << "hidden"; return;
    case CursorStyle::underline: *os << "underline"; return;
    case CursorStyle::halfBlock: *os << "halfBlock"; return;
    }
}

}  // namespace carryon
