#pragma once
// The plain transcript written where the output is not a terminal.

#include <array>
#include <string>
#include <string_view>

#include "console/console_state.hpp"
#include "console/cp437.hpp"
#include "terminal/row_stream.hpp"

namespace carryon {

// The console's output where it is not a terminal (a file, a pipe): each row
// once it can no longer change, trailing blanks trimmed, glyphs as on a
// terminal. A row can no longer change once the output position has left it
// and no answer line being edited starts on it or above it. Blank rows wait
// for a row with text below them, so that the bytes are the same whenever
// the frames come: the rows that scroll off the top, and at each clear and
// at the end the rows down to the last one that is not blank.
class Transcript final : public RowStream {
public:
    // Follows `screen`, which must outlive it; the frames must be of it.
    Transcript(const ConsoleState& screen, bool utf8) : RowStream(screen), glyphs_(glyphTable(utf8)) {}

    // Appends the rows that can no longer change and are not written yet.
    void frame(const ConsoleState& screen, std::string& out) override;
    // Appends the rest: the rows down to the last one that is not blank.
    void finish(const ConsoleState& screen, std::string& out) override;

private:
    // Moves the rows that have left the screen so far to `out`.
    void take(std::string& out);
    void rowLeaves(std::string_view cells) override { addRow(cells, pending_); }
    void writeRows(const ConsoleState& screen, int last, std::string& out);
    void addRow(std::string_view cells, std::string& out) const;

    std::array<std::string, 256> glyphs_;
    std::string pending_;  // rows that left the screen since the last frame
};

}  // namespace carryon
