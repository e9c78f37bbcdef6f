#include "terminal/dumb_terminal.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace carryon {

DumbTerminal::DumbTerminal(const ConsoleState& screen, bool utf8, int columns)
    : RowStream(screen), glyphs_(glyphTable(utf8)), width_(screen.width()),
      columns_(columns >= 1 ? columns : screen.width()), seenBells_(screen.changes().now().bells) {
    startLine();
}

// The rows shown again are those that may still change: from the answer
// line's first row, or else the row of the output position. The rows that
// left before are shown first, as the terminal was.
void DumbTerminal::invalidate(int columns, int /*rows*/) {
    takeLeftRows();
    columns_ = columns >= 1 ? columns : width_;
    endLine(pending_);
    wrapPending_ = false;
    finishedRow_.clear();
    if (const auto answerLine = screen().answerLineRow()) setWritten(std::min(written(), *answerLine - 1));
}

void DumbTerminal::startLine() {
    shown_.assign(static_cast<std::size_t>(std::min(width_, columns_)), ConsoleState::blank);
    column_ = 1;
}

bool DumbTerminal::lineBlank() const {
    return column_ == 1 && std::all_of(shown_.begin(), shown_.end(),
                               [](unsigned char c) { return c == ConsoleState::blank; });
}

void DumbTerminal::frame(const ConsoleState& screen, std::string& out) {
    catchUp();
    out += pending_;
    pending_.clear();
    const Position at = screen.cursorPosition();
    if (shownWhole(screen, at)) {
        ringBells(screen, out);
        return;
    }
    // An earlier row can only be shown again below: on the current line when
    // that shows nothing yet, else on a new one.
    if (at.row <= written()) {
        if (!lineBlank()) completeRow(screen.rowCells(written() + 1), out);
        setWritten(at.row - 1);
    }
    for (; written() + 1 < at.row; setWritten(written() + 1))
        completeRow(screen.rowCells(written() + 1), out);
    showRow(screen.rowCells(at.row), at.column, out);
    ringBells(screen, out);
}

// The row a frame finished with the output position past its last column,
// as it was then, the output position still there and nothing shown since:
// the terminal already shows it whole, with its cursor on the line below.
bool DumbTerminal::shownWhole(const ConsoleState& screen, Position at) const {
    return at.row == written() && at.column > width_ && at.column > columns_ && lineBlank() &&
           screen.rowCells(at.row) == finishedRow_;
}

void DumbTerminal::ringBells(const ConsoleState& screen, std::string& out) {
    const std::uint64_t bells = screen.changes().now().bells;
    out.append(static_cast<std::size_t>(bells - seenBells_), '\a');
    seenBells_ = bells;
}

void DumbTerminal::finish(const ConsoleState& screen, std::string& out) {
    frame(screen, out);
    int last = screen.viewportBottom();
    while (last > written() + 1 && screen.rowText(last).empty()) --last;
    if (last <= written() + 1) return;
    for (; written() + 1 < last; setWritten(written() + 1)) completeRow(screen.rowCells(written() + 1), out);
    showRow(screen.rowCells(last), static_cast<int>(screen.rowText(last).size()) + 1, out);
}

void DumbTerminal::rowLeaves(std::string_view cells) { completeRow(cells, pending_); }

// A clear can only start afresh on a new line.
void DumbTerminal::screenCleared() {
    if (!lineBlank()) endLine(pending_);
}

// The cursor at `column` (up to width + 1) of this row. Where that is past
// the terminal's last column, the row is done and the cursor goes on to the
// next line, where the model's next character goes as well.
void DumbTerminal::showRow(std::string_view cells, int column, std::string& out) {
    if (column > width_ && column > columns_) {
        completeRow(cells, out);
        setWritten(written() + 1);
        finishedRow_.assign(cells);
    } else {
        updateRow(cells, std::min(column, columns_), out);
    }
}

// Shows every cell of the row the terminal has room for, and ends the line
// (on its own, where the last column is written). A terminal one column
// wide has no line end that works the same on all: there each row is its
// one cell, written.
void DumbTerminal::completeRow(std::string_view cells, std::string& out) {
    finishedRow_.clear();
    auto [first, last] = changedCells(cells, shownWidth());
    if (columns_ == 1) first = last = 1;
    if (first <= last) {
        moveTo(first, out);
        print(cells, first, last, out);
    }
    if (column_ > columns_) {
        startLine();
        wrapPending_ = lineByWrap_ = true;
    } else {
        endLine(out);
    }
}

// Shows the row but for the terminal's last column, with the cursor at
// `column`.
void DumbTerminal::updateRow(std::string_view cells, int column, std::string& out) {
    const auto [first, last] = changedCells(cells, std::min(shownWidth(), columns_ - 1));
    if (first <= last) {
        moveTo(first, out);
        print(cells, first, last, out);
    }
    moveTo(column, out);
    if (wrapPending_) {
        settle(out);
        moveTo(1, out);
    }
}

// The first and the last of the row's columns 1 to `limit` that the line
// does not show as they are; first > last when it shows them all.
std::pair<int, int> DumbTerminal::changedCells(std::string_view cells, int limit) const {
    auto differs = [&](int column) {
        const auto at = static_cast<std::size_t>(column - 1);
        return codeOf(cells[at]) != shown_[at];
    };
    int first = 1;
    while (first <= limit && !differs(first)) ++first;
    int last = limit;
    while (last >= first && !differs(last)) --last;
    return {first, last};
}

void DumbTerminal::print(std::string_view cells, int from, int to, std::string& out) {
    for (int column = from; column <= to; ++column) {
        const auto code = codeOf(cells[static_cast<std::size_t>(column - 1)]);
        out += glyphs_[code];
        shown_[static_cast<std::size_t>(column - 1)] = code;
    }
    column_ = to + 1;
    wrapPending_ = false;
}

// Left by backspaces, or by CR and the cells before `column` written again,
// whichever is shorter; right by the cells in between written again.
void DumbTerminal::moveTo(int column, std::string& out) {
    if (column > column_) {
        out += shownCells(column_, column);
        wrapPending_ = false;
    } else if (column < column_) {
        std::string back(static_cast<std::size_t>(column_ - column), '\b');
        if (!lineByWrap_) {
            std::string fromStart = "\r" + shownCells(1, column);
            if (fromStart.size() < back.size()) back = std::move(fromStart);
        }
        out += back;
    }
    column_ = column;
}

// The glyphs the line shows from column `from` up to, not including, `to`.
std::string DumbTerminal::shownCells(int from, int to) const {
    std::string glyphs;
    for (int column = from; column < to; ++column)
        glyphs += glyphs_[shown_[static_cast<std::size_t>(column - 1)]];
    return glyphs;
}

// After the last column the cursor's place differs between terminals; a
// blank written at the start of the new line puts it in one place on all.
void DumbTerminal::settle(std::string& out) {
    if (!wrapPending_ || columns_ == 1) return;
    out += glyphs_[ConsoleState::blank];
    column_ = 2;
    wrapPending_ = false;
}

void DumbTerminal::endLine(std::string& out) {
    settle(out);
    out += '\n';
    startLine();
    lineByWrap_ = false;
}

}  // namespace carryon
