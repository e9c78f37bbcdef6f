#pragma once
// The screen model: W x H cells, an output position that wraps at the right
// edge and scrolls inside the viewport of rows 1 to H-1, and the cursor
// style. Pure: it knows nothing of terminals. A writer brings a real
// terminal (or a transcript) up to it, reading its cells and, from
// changes(), what happened since it last looked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_changes.hpp"
#include "console/text.hpp"

namespace carryon {

enum class CursorStyle { hidden, underline, halfBlock };

struct Position {
    int row;
    int column;
    bool operator==(const Position&) const = default;
};

class ConsoleState {
public:
    static constexpr unsigned char blank = ' ';

    // Throws std::invalid_argument unless width >= 1 and height >= 2.
    ConsoleState(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int viewportBottom() const { return height_ - 1; }

    void clearScreen();
    void writeText(std::string_view text);  // the fit check, then putText
    void writeLine(std::string_view text);  // writeText, then lineEnd
    void putText(std::string_view text);    // codes 10 and 13 are line ends
    void lineEnd();
    void beep() { changes_.rang(); }

    // Column W + 1 is the state pendingWrap.
    Position cursorPosition() const { return {row_, column_}; }
    bool pendingWrap() const { return column_ == width_ + 1; }
    // Rows are kept inside the viewport and columns inside 1 to W + 1.
    void moveCursor(int row, int column);
    void setCursorStyle(CursorStyle style) { cursorStyle_ = style; }
    CursorStyle cursorStyle() const { return cursorStyle_; }

    unsigned char cell(int row, int column) const { return cells_[index(row, column)]; }
    std::string_view rowCells(int row) const {
        return {reinterpret_cast<const char*>(&cells_[index(row, 1)]), static_cast<std::size_t>(width_)};
    }
    // The row's text without its trailing blanks.
    std::string rowText(int row) const;
    // No cell of the row after this column is other than blank (the last
    // that is may be further left): a writer looks no further for its end.
    int rowTextBound(int row) const { return textBounds_[static_cast<std::size_t>(row - 1)]; }

    // What the writers replay since they last looked: clears, scrolls
    // (a row counted with them keeps its place however far the viewport
    // scrolls), bells, the rows whose cells changed, and the rows that left
    // the screen.
    const ScreenChanges& changes() const { return changes_; }
    // Every writer has taken the rows that left the screen so far and seen
    // every change (the display was brought up to the model): the rows are
    // held no longer.
    void leftRowsTaken() {
        changes_.forgetLeftRows();
        changes_.changesSeen();
    }

    // The answer line being edited may still change its rows, from the one
    // it starts on down, however far the output position moves. It begins
    // where the output position stands and ends with the edit.
    void beginAnswerLine() { answerLineStart_ = static_cast<std::uint64_t>(row_) + changes_.now().scrolls; }
    void endAnswerLine() { answerLineStart_.reset(); }
    // The row that answer line starts on (row 1 once it has scrolled off the
    // top), or nothing while no answer line is being edited.
    std::optional<int> answerLineRow() const;

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
    }
    void putCharacter(unsigned char code);
    void scrollViewport();
    int lastUsedRow() const;

    int width_;
    int height_;
    int row_ = 1;
    int column_ = 1;
    CursorStyle cursorStyle_ = CursorStyle::hidden;
    std::vector<unsigned char> cells_;
    std::vector<int> textBounds_;  // rowTextBound() of each row
    ScreenChanges changes_;
    std::optional<std::uint64_t> answerLineStart_;  // its row counted with the scrolls so far
};

}  // namespace carryon
