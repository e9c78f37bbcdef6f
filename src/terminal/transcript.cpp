/*
 * Both entry points meet in writeRows: frame passes the last row above the cursor and above any
 * answer line, finish the whole height. The rows that left the screen come first, collected in
 * pending_ through rowLeaves, then those still on it.
 */
#include "terminal/transcript.hpp"

#include <algorithm>

namespace carryon {
namespace {

bool blankRow(const ConsoleState& screen, int row) {
    return screen.rowCells(row).find_first_not_of(static_cast<char>(ConsoleState::blank)) ==
           std::string_view::npos;
}

}  // namespace

void Transcript::addRow(std::string_view cells, std::string& out) const {
    const auto end = cells.find_last_not_of(static_cast<char>(ConsoleState::blank));
    for (char c : cells.substr(0, end == std::string_view::npos ? 0 : end + 1)) out += glyphs_[codeOf(c)];
    out += '\n';
}

void Transcript::take(std::string& out) {
    out += pending_;
    pending_.clear();
}

// Rows after the written ones down to `last`, less the blank ones at its end.
void Transcript::writeRows(const ConsoleState& screen, int last, std::string& out) {
    catchUp();
    take(out);
    while (last > written() && blankRow(screen, last)) --last;
    for (int row = written() + 1; row <= last; ++row) addRow(screen.rowCells(row), out);
    // Where the cursor went back above rows already written, last is below written(); lowering the
    // count to it would write those rows a second time.
    setWritten(std::max(written(), last));
}

void Transcript::frame(const ConsoleState& screen, std::string& out) {
    int open = screen.cursorPosition().row;
    if (const auto answerLine = screen.answerLineRow()) open = std::min(open, *answerLine);
    writeRows(screen, open - 1, out);
}

void Transcript::finish(const ConsoleState& screen, std::string& out) {
    writeRows(screen, screen.height(), out);
}

}  // namespace carryon
