/*
 * Text passes through putText to putCharacter and lineEnd, which keep the cells, the text bounds
 * and the change log in step. A full row stays put with the column one past the edge until more
 * output arrives; a line end on the viewport's bottom row scrolls. Rows about to vanish are copied
 * into the log before their cells are overwritten, so writers can still show them.
 */
#include "console/console_state.hpp"

#include <algorithm>
#include <stdexcept>

namespace carryon {

namespace {

// Called while width_, the first member, is initialized, so a bad size throws before changes_ or
// cells_ is sized from it.
int checkedWidth(int width, int height) {
    if (width < 1 || height < 2) throw std::invalid_argument("the screen needs at least 1 column and 2 rows");
    return width;
}

}  // namespace

ConsoleState::ConsoleState(int width, int height)
    : width_(checkedWidth(width, height)), height_(height), changes_(width_, height) {
    cells_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), blank);
    textBounds_.assign(static_cast<std::size_t>(height), 0);
}

void ConsoleState::clearScreen() {
    // On a blank screen lastUsedRow() is 0 and no row is logged.
    for (int row = 1, last = lastUsedRow(); row <= last; ++row) changes_.rowLeaves(rowCells(row));
    std::fill(cells_.begin(), cells_.end(), blank);
    std::fill(textBounds_.begin(), textBounds_.end(), 0);
    row_ = 1;
    column_ = 1;
    cursorStyle_ = CursorStyle::hidden;
    changes_.cleared();
}

void ConsoleState::writeText(std::string_view text) {
    const auto room = static_cast<std::size_t>(width_ - column_ + 1);
    // At width 80 and column 75 there is room for 6 characters, so 7 start on a new row; from
    // column 1 longer text simply wraps.
    if (column_ > 1 && text.size() > room) lineEnd();
    putText(text);
}

void ConsoleState::writeLine(std::string_view text) {
    writeText(text);
    lineEnd();
}

void ConsoleState::putText(std::string_view text) {
    for (char c : text) {
        // A "\r\n" pair therefore ends two lines.
        if (c == '\n' || c == '\r')
            lineEnd();
        else
            putCharacter(codeOf(c));
    }
    cursorStyle_ = CursorStyle::hidden;
}

// A row is left only when the next character arrives (or a line end), never
// merely because its last column was written: that is pendingWrap.
void ConsoleState::putCharacter(unsigned char code) {
    if (pendingWrap()) lineEnd();
    cells_[index(row_, column_)] = code;
    if (code != blank) {
        // Writing a blank over the last character leaves the bound as it was.
        int& bound = textBounds_[static_cast<std::size_t>(row_ - 1)];
        bound = std::max(bound, column_);
    }
    changes_.rowChanged(row_);
    ++column_;
}

void ConsoleState::lineEnd() {
    column_ = 1;
    if (row_ == viewportBottom())
        scrollViewport();
    else
        ++row_;
    cursorStyle_ = CursorStyle::hidden;
}

// Rows 2 to H-1 move up one, row H-1 becomes blank; row H stays as it is.
void ConsoleState::scrollViewport() {
    changes_.rowLeaves(rowCells(1));
    const auto w = static_cast<std::ptrdiff_t>(width_);
    auto top = cells_.begin();
    auto bottom = top + w * (height_ - 1);
    // With height 2 this moves nothing, and the fill blanks row 1.
    std::move(top + w, bottom, top);
    std::fill(bottom - w, bottom, blank);
    const auto last = textBounds_.begin() + (height_ - 1);
    std::move(textBounds_.begin() + 1, last, textBounds_.begin());
    *(last - 1) = 0;
    changes_.scrolled(viewportBottom());
}

void ConsoleState::moveCursor(int row, int column) {
    row_ = std::clamp(row, 1, viewportBottom());
    // Column W + 1 is allowed, so a pending wrap can be restored.
    column_ = std::clamp(column, 1, width_ + 1);
}

std::optional<int> ConsoleState::answerLineRow() const {
    if (!answerLineStart_) return std::nullopt;
    const std::uint64_t scrolls = changes_.now().scrolls;
    // Begun on row 20 after 3 scrolls, the start is 23: row 15 after 8 scrolls. Testing first
    // keeps the unsigned subtraction from wrapping.
    if (*answerLineStart_ <= scrolls) return 1;
    return static_cast<int>(*answerLineStart_ - scrolls);
}

std::string ConsoleState::rowText(int row) const {
    std::string_view cells = rowCells(row);
    const auto end = cells.find_last_not_of(static_cast<char>(blank));
    return std::string(cells.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

int ConsoleState::lastUsedRow() const {
    for (int row = height_; row >= 1; --row)
        if (rowCells(row).find_first_not_of(static_cast<char>(blank)) != std::string_view::npos) return row;
    return 0;
}

}  // namespace carryon
