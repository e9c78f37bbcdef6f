#pragma once
// Puts the screen model onto a terminal without cursor addressing: TERM=dumb
// or unset (an Emacs shell, an IDE console, a serial line). The bytes it is
// sent, all of them:
//   printable     the glyphs of glyphTable, one column each
//   CR            column 1 of the same line, on a line not begun by the wrap
//   LF            ends a line: the terminal's output processing, which
//                 stays on for a dumb terminal, makes it CR LF as for every
//                 line a program writes there (CR LF would arrive as CR CR
//                 LF, a CR too many for whatever reads the terminal's bytes)
//   BS            one column left, never from column 1
//   BEL           the bell
// The terminal is taken to wrap on its own at its last column, as the dumb
// terminfo entry (am) says. Whether the cursor then stands on the next line
// or waits in the last column differs between terminals, so after the last
// column the next byte is always a printable character.
//
// The terminal shows the model's rows one after another and never goes back
// up. Its last line shows the row of the output position, with the cursor
// at the output position; the last column of that row is shown only once
// the output position has left the row, since writing it moves the cursor
// on. Moving up to an earlier row starts that row afresh on a new line: an
// edit there is shown as a new copy of the row. Emacs, whose BS takes the
// character before it away and whose CR takes the line, shows the cells up
// to the cursor the same way: the cells after the cursor come back as the
// cursor moves over them again.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_state.hpp"
#include "terminal/row_stream.hpp"

namespace carryon {

class DumbTerminal final : public RowStream {
public:
    // The terminal is `columns` wide (the model's width when not known);
    // at the start its cursor stands at the start of a line. Follows
    // `screen`, which must outlive it, and the frames must be of it.
    DumbTerminal(const ConsoleState& screen, bool utf8, int columns);

    void frame(const ConsoleState& screen, std::string& out) override;
    // The final frame, and the rows below the output position that still
    // hold text (an answer line whose end the cursor had left).
    void finish(const ConsoleState& screen, std::string& out) override;
    // The terminal is now `columns` wide and where its cursor stands is not
    // known: the next frame starts a new line and shows again the rows that
    // may still change.
    void invalidate(int columns, int rows) override;

private:
    void rowLeaves(std::string_view cells) override;
    void screenCleared() override;

    int shownWidth() const { return static_cast<int>(shown_.size()); }
    bool lineBlank() const;
    bool shownWhole(const ConsoleState& screen, Position at) const;
    void ringBells(const ConsoleState& screen, std::string& out);
    void startLine();
    void showRow(std::string_view cells, int column, std::string& out);
    void completeRow(std::string_view cells, std::string& out);
    void updateRow(std::string_view cells, int column, std::string& out);
    std::pair<int, int> changedCells(std::string_view cells, int limit) const;
    void print(std::string_view cells, int from, int to, std::string& out);
    void moveTo(int column, std::string& out);
    std::string shownCells(int from, int to) const;
    void settle(std::string& out);
    void endLine(std::string& out);

    std::array<std::string, 256> glyphs_;
    int width_;    // the model's
    int columns_;  // the terminal's
    // The cells the terminal's current line shows (as many as it has room
    // for of a row) and its cursor column on that line.
    std::vector<unsigned char> shown_;
    int column_ = 1;
    // The last column was just written: the cursor is at the start of this
    // line, or still waits in the last column of the one above.
    bool wrapPending_ = false;
    // The line began by the terminal's own wrap: a CR would go back to the
    // start of the row above where the terminal does not wrap at all
    // (Emacs, which shows one long line).
    bool lineByWrap_ = false;
    std::string pending_;  // the bytes of rows that left between frames
    // The cells of the row the last frame finished, its output position
    // past the last column; empty once any other row is finished.
    std::string finishedRow_;
    std::uint64_t seenBells_ = 0;
};

}  // namespace carryon
