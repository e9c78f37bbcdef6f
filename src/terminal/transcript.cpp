#include "terminal/transcript.hpp"


namespace carryon {

void Transcript::attach(ConsoleState& screen) {
    screen.onRowLeaves = [this](std::string_view cells) { addRow(cells); };
}

void Transcript::addRow(std::string_view cells) {
    const auto end = cells.find_last_not_of(static_cast<char>(ConsoleState::blank));
    for (char c : cells.substr(0, end == std::string_view::npos ? 0 : end + 1))
        pending_ += glyphs_[codeOf(c)];
    pending_ += '\n';
}

void Transcript::take(std::string& out) {
    out += pending_;
    pending_.clear();
}

void Transcript::finish(const ConsoleState& screen, std::string& out) {
    int last = screen.height();
    while (last >= 1 && screen.rowText(last).empty()) --last;
    for (int row = 1; row <= last; ++row) addRow(screen.rowCells(row));
    take(out);
}

} // namespace carryon
