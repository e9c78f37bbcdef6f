#include "console/answer_line.hpp"

#include <algorithm>

namespace carryon {
namespace {

bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

AnswerLine::AnswerLine(ConsoleState& screen) : screen_(screen) {
    if (screen_.pendingWrap()) {
        // The prompt ended in the last column: the text starts on the next row.
        screen_.putText(" ");
        screen_.moveCursor(screen_.cursorPosition().row, 1);
    }
    const Position origin = screen_.cursorPosition();
    originLine_ = origin.row + static_cast<long long>(screen_.changes().now().scrolls);
    originColumn_ = origin.column;
    screen_.beginAnswerLine();
}

// The line keeps no map of its cells: character `index` stands `index`
// cells after the origin in reading order, W to a row. The origin's row is
// held as a line number of the whole run (its row plus the scrolls before
// it), so that subtracting the scrolls of now gives its row today, whatever
// scrolled in between; a row below 1 has scrolled off the top. Only this
// arithmetic ties the text to the screen, so no scroll, however caused, can
// leave the two apart.
Position AnswerLine::cellOf(std::size_t index) const {
    const long long width = screen_.width();
    const long long linear = originColumn_ - 1 + static_cast<long long>(index);
    const long long row =
        originLine_ - static_cast<long long>(screen_.changes().now().scrolls) + linear / width;
    return {static_cast<int>(row), static_cast<int>(linear % width + 1)};
}

// The first cell that has not scrolled off the top of the viewport.
std::size_t AnswerLine::firstVisible() const {
    const Position first = cellOf(0);
    if (first.row >= 1) return 0;
    return static_cast<std::size_t>((1 - first.row) * screen_.width() - (originColumn_ - 1));
}

// Writes the text from `first` to its end and `lost` blanks after it, then
// puts the cursor back on the editPosition.
//
// The cells are written with putText, the screen model's own typing, so
// that the text wraps at the right edge and, when it grows past the bottom
// of the viewport, scrolls it exactly as the player's typing would; the
// scroll count then moves the origin up with everything else (see cellOf).
// The one case putText cannot start from a plain cursor move is a first
// cell in column 1 that continues the row above: a move there would start
// the row afresh, and a row below the viewport cannot be moved to at all.
// So the cursor is put in the pendingWrap state at the end of the row
// above, the state typing the character before would have left, and the
// first character written wraps (and, on the bottom row, scrolls) into its
// cell. Row 1 has no row above in the viewport; a cell there is in view
// and is moved to directly.
void AnswerLine::redraw(std::size_t first, std::size_t lost) {
    const std::size_t end = line_.text.size() + lost;
    first = std::max(first, firstVisible());
    if (first < end) {
        const Position cell = cellOf(first);
        if (first > 0 && cell.column == 1 && cell.row > 1)
            screen_.moveCursor(cell.row - 1, screen_.width() + 1);
        else
            screen_.moveCursor(cell.row, cell.column);
        Text cells = line_.text.substr(std::min(first, line_.text.size()));
        cells.append(end - first - cells.size(), ' ');
        screen_.putText(cells);
    }
    placeCursor();
}

// The cursor goes to the cell of the editPosition. When the character before
// it stands in the last column of the viewport's bottom row, that cell is
// below the viewport, and the output position may not stay pendingWrap
// between keys: the character of that cell (a blank past the end) is
// written from the pendingWrap state, which scrolls the viewport by one row
// as typing would, and the cursor steps back onto the cell, now in column 1
// of the bottom row. The text's cells are unchanged by it: the cell written
// already held that character or was past the end and blank.
void AnswerLine::placeCursor() {
    const Position cell = cellOf(line_.editPosition);
    const int bottom = screen_.viewportBottom();
    if (cell.row < 1) {
        screen_.moveCursor(1, 1);  // scrolled off the top: the nearest cell shown
    } else if (cell.row <= bottom) {
        screen_.moveCursor(cell.row, cell.column);
    } else {
        const std::size_t at = line_.editPosition;
        screen_.moveCursor(bottom, screen_.width() + 1);
        screen_.putText(at < line_.text.size() ? line_.text.substr(at, 1) : Text(" "));
        screen_.moveCursor(bottom, 1);
    }
}

void AnswerLine::enter(std::string_view characters) {
    Text& text = line_.text;
    const std::size_t at = line_.editPosition;
    const std::size_t grown =
        line_.insertMode ? text.size() + characters.size() : std::max(text.size(), at + characters.size());
    if (grown > EditLine::maxLength) {
        screen_.beep();
        return;
    }
    if (line_.insertMode)
        text.insert(at, characters);
    else
        text.replace(at, std::min(characters.size(), text.size() - at), characters);
    line_.editPosition = at + characters.size();
    redraw(at, 0);
}

void AnswerLine::moveTo(std::size_t position) {
    line_.editPosition = position;
    placeCursor();
}

void AnswerLine::removeRange(std::size_t from, std::size_t count) {
    line_.text.erase(from, count);
    redraw(from, count);
}

// At 0 it takes the character under the cursor instead.
void AnswerLine::backspace() {
    const std::size_t at = line_.editPosition;
    if (at > 0) {
        line_.editPosition = at - 1;
        removeRange(at - 1, 1);
    } else if (!line_.text.empty()) {
        removeRange(0, 1);
    }
}

void AnswerLine::deleteRight() {
    if (line_.editPosition < line_.text.size()) removeRange(line_.editPosition, 1);
}

// Blanks up to the next multiple of 8.
void AnswerLine::tab() { enter(Text(8 - line_.editPosition % 8, ' ')); }

void AnswerLine::left() {
    if (line_.editPosition > 0) moveTo(line_.editPosition - 1);
}

// At the end it grows the text by a blank.
void AnswerLine::right() {
    if (line_.editPosition < line_.text.size())
        moveTo(line_.editPosition + 1);
    else
        enter(" ");
}

void AnswerLine::eraseToEnd() {
    const std::size_t at = line_.editPosition;
    const std::size_t length = line_.text.size();
    line_.text.resize(at);
    redraw(at, length - at);
}

void AnswerLine::erase() {
    const std::size_t length = line_.text.size();
    line_.text.clear();
    line_.editPosition = 0;
    redraw(0, length);
}

void AnswerLine::wordLeft() {
    std::size_t at = line_.editPosition;
    const Text& text = line_.text;
    while (at > 0 && !isWordCharacter(text[at - 1])) --at;
    while (at > 0 && isWordCharacter(text[at - 1])) --at;
    moveTo(at);
}

void AnswerLine::wordRight() {
    std::size_t at = line_.editPosition;
    const Text& text = line_.text;
    while (at < text.size() && isWordCharacter(text[at])) ++at;
    while (at < text.size() && !isWordCharacter(text[at])) ++at;
    moveTo(at);
}

AnswerLine::Outcome AnswerLine::take(const AnswerKey& key, bool anotherWaiting) {
    if (key.action == AnswerAction::character) {
        if (group_.size() == EditLine::groupLimit) enterGroup();
        group_ += key.text;
        if (!anotherWaiting) enterGroup();
        return Outcome::goOn;
    }
    enterGroup();
    return carryOut(key);
}

void AnswerLine::enterGroup() {
    if (group_.empty()) return;
    enter(group_);
    group_.clear();
}

// One handler for each action, in the order of AnswerAction. Every one acts
// on the EditLine and brings the screen up to date.
// clang-format off
constexpr AnswerLine::Handler AnswerLine::handlers[answerActionCount] = {
    {AnswerAction::character, [](AnswerLine& l, const KeyText& key) { l.enter(key); }, Outcome::goOn},
    {AnswerAction::finish, [](AnswerLine& l, const KeyText&) { l.moveToEnd(); }, Outcome::finished},
    {AnswerAction::breakRun, [](AnswerLine& l, const KeyText&) { l.moveToEnd(); }, Outcome::breakRequested},
    {AnswerAction::backspace, [](AnswerLine& l, const KeyText&) { l.backspace(); }, Outcome::goOn},
    {AnswerAction::deleteRight, [](AnswerLine& l, const KeyText&) { l.deleteRight(); }, Outcome::goOn},
    {AnswerAction::tab, [](AnswerLine& l, const KeyText&) { l.tab(); }, Outcome::goOn},
    {AnswerAction::toggleInsert, [](AnswerLine& l, const KeyText&) { l.line_.insertMode = !l.line_.insertMode; },
     Outcome::goOn},
    {AnswerAction::left, [](AnswerLine& l, const KeyText&) { l.left(); }, Outcome::goOn},
    {AnswerAction::right, [](AnswerLine& l, const KeyText&) { l.right(); }, Outcome::goOn},
    {AnswerAction::home, [](AnswerLine& l, const KeyText&) { l.moveTo(0); }, Outcome::goOn},
    {AnswerAction::end, [](AnswerLine& l, const KeyText&) { l.moveToEnd(); }, Outcome::goOn},
    {AnswerAction::wordLeft, [](AnswerLine& l, const KeyText&) { l.wordLeft(); }, Outcome::goOn},
    {AnswerAction::wordRight, [](AnswerLine& l, const KeyText&) { l.wordRight(); }, Outcome::goOn},
    {AnswerAction::eraseToEnd, [](AnswerLine& l, const KeyText&) { l.eraseToEnd(); }, Outcome::goOn},
    {AnswerAction::erase, [](AnswerLine& l, const KeyText&) { l.erase(); }, Outcome::goOn},
    {AnswerAction::nothing, [](AnswerLine&, const KeyText&) {}, Outcome::goOn},
    {AnswerAction::beep, [](AnswerLine& l, const KeyText&) { l.screen_.beep(); }, Outcome::goOn},
};
// clang-format on

AnswerLine::Outcome AnswerLine::carryOut(const AnswerKey& key) {
    static_assert(
        [] {
            for (std::size_t i = 0; i < answerActionCount; ++i)
                if (handlers[i].action != static_cast<AnswerAction>(i)) return false;
            return true;
        }(),
        "the handlers stand in the order of AnswerAction");
    if (key.insertOff) line_.insertMode = false;
    const Handler& handler = handlers[static_cast<std::size_t>(key.action)];
    handler.carryOut(*this, key.text);
    return handler.outcome;
}

}  // namespace carryon
