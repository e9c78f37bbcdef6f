#pragma once
// The rules that hold whatever keys came, checked by the unit tests and the
// fuzz target alike. Each check returns "" while the rules hold, else what
// broke, so that either can report it its own way.

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "console/answer_line.hpp"
#include "console/console_state.hpp"
#include "support/terminal_emulator.hpp"

namespace carryon::testing {

// Any text the answer line holds or returns: at most 255 characters, none
// of them code 0.
inline std::string checkText(std::string_view text) {
    if (text.size() > EditLine::maxLength) return "a text of " + std::to_string(text.size()) + " characters";
    if (text.find('\0') != std::string_view::npos) return "a text holding code 0";
    return {};
}

// Watches one answer line from the moment it is made, with a map of its
// cells of its own: character i stands i cells after the line's first cell
// in reading order, moved up by every scroll since. Between keys the line
// is sound when its text stands in its cells (those still in the
// viewport), the cells a longer text held before are blank, no character
// is below the viewport, and the output position, never pendingWrap, is
// the cell of the editPosition (or the top left corner, when that cell has
// scrolled off the top).
class AnswerLineWatch {
public:
    explicit AnswerLineWatch(const ConsoleState& screen)
        : screen_(screen), origin_(screen.cursorPosition()), scrollsAtStart_(screen.changes().now().scrolls) {
    }

    Position cellOf(std::size_t index) const {
        const long long width = screen_.width();
        const long long linear = origin_.column - 1 + static_cast<long long>(index);
        const auto scrolled = static_cast<long long>(screen_.changes().now().scrolls - scrollsAtStart_);
        return {
            static_cast<int>(origin_.row - scrolled + linear / width), static_cast<int>(linear % width + 1)};
    }

    std::string check(const EditLine& line) {
        if (std::string broken = checkText(line.text); !broken.empty()) return broken;
        if (line.editPosition > line.text.size()) return "the editPosition is past the text";
        const Position cursor = screen_.cursorPosition();
        if (cursor.row < 1 || cursor.row > screen_.viewportBottom() || cursor.column < 1 ||
            cursor.column > screen_.width())
            return "the output position " + text(cursor) + " is outside the viewport";
        longest_ = std::max(longest_, line.text.size());
        for (std::size_t i = 0; i < longest_; ++i) {
            const Position cell = cellOf(i);
            const bool inText = i < line.text.size();
            if (inText && cell.row > screen_.viewportBottom())
                return "character " + std::to_string(i) + " is below the viewport";
            if (cell.row < 1 || cell.row > screen_.viewportBottom()) continue;
            const unsigned shown = screen_.cell(cell.row, cell.column);
            const unsigned expected = inText ? codeOf(line.text[i]) : ConsoleState::blank;
            if (shown != expected)
                return "the cell of character " + std::to_string(i) + " at " + text(cell) + " shows code " +
                       std::to_string(shown) + ", not " + std::to_string(expected);
        }
        const Position at = cellOf(line.editPosition);
        const Position expected = at.row < 1 ? Position{1, 1} : at;
        if (cursor != expected)
            return "the output position is " + text(cursor) + ", not " + text(expected) +
                   " for editPosition " + std::to_string(line.editPosition);
        return {};
    }

private:
    static std::string text(Position at) { return std::to_string(at.row) + "," + std::to_string(at.column); }

    const ConsoleState& screen_;
    Position origin_;
    std::uint64_t scrollsAtStart_;
    std::size_t longest_ = 0;
};

// After the renderer's bytes, the terminal shows the screen model in every
// cell it has room for (as `glyphs` draws the codes) but its bottom-right
// one, which is never written; the cursor, where it is shown, stands at the
// output position as far as the terminal reaches; and the terminal is in
// insert mode only while the cursor is shown in the insert look.
inline std::string showsModel(const TerminalEmulator& terminal, const ConsoleState& screen,
    const std::array<std::string, 256>& glyphs, bool cursorShown) {
    if (!terminal.faults().empty()) return "terminal fault: " + terminal.faults().front();
    if (terminal.bottomRightWritten()) return "the bottom-right cell was written";
    if (terminal.inserting() && screen.cursorStyle() != CursorStyle::halfBlock)
        return "insert mode is left on with the cursor not in the insert look";
    const int rows = std::min(screen.height(), terminal.rows());
    const int columns = std::min(screen.width(), terminal.columns());
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column) {
            if (row == terminal.rows() && column == terminal.columns()) continue;
            if (terminal.cell(row, column) != glyphs[screen.cell(row, column)]) {
                std::ostringstream out;
                out << "cell " << row << ',' << column << " shows \"" << terminal.cell(row, column)
                    << "\" for code " << int{screen.cell(row, column)};
                return out.str();
            }
        }
    if (terminal.cursorVisible() != cursorShown)
        return std::string("the cursor is ") + (cursorShown ? "hidden" : "shown");
    const Position output = screen.cursorPosition();
    const Position expected{std::min(output.row, terminal.rows()), std::min(output.column, columns)};
    if (cursorShown && terminal.cursor() != expected) {
        std::ostringstream out;
        out << "the cursor is at " << terminal.cursor().row << ',' << terminal.cursor().column
            << ", the output position at " << output.row << ',' << output.column;
        return out.str();
    }
    return {};
}

}  // namespace carryon::testing
