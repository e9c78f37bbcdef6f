#include "console/answer_input.hpp"

#include <algorithm>

#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys;

bool isFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What a key of the answer line does. `character`: it is an ordinary
// character after all (those control codes are entered as typed); `nothing`:
// silently nothing, besides switching insertMode off where the table says.
enum class Action {
    character, finish, breakRun, backspace, deleteRight, tab, toggleInsert, left, right,
    home, end, wordLeft, wordRight, eraseToEnd, erase, nothing
};

enum class Insert { kept, off };

// One key of the answer line: a character code, or with `scan` a scan code.
struct Binding {
    bool scan;
    unsigned code;
    Action action;
    Insert insert;  // whether the key first switches insertMode off
};

constexpr bool code = false, scanCode = true;

// Every key the answer line knows; any other key beeps and does nothing
// else. Most editing keys have a control-letter twin of their own row.
constexpr Binding bindings[] = {
    {code, 1, Action::character, Insert::kept},  // Ctrl+A
    {code, 4, Action::character, Insert::kept},  // Ctrl+D
    {code, 15, Action::character, Insert::kept},  // Ctrl+O
    {code, 16, Action::character, Insert::kept},  // Ctrl+P
    {code, 17, Action::character, Insert::kept},  // Ctrl+Q
    {code, 19, Action::character, Insert::kept},  // Ctrl+S
    {code, 22, Action::character, Insert::kept},  // Ctrl+V
    {code, 23, Action::character, Insert::kept},  // Ctrl+W
    {code, 24, Action::character, Insert::kept},  // Ctrl+X
    {code, 25, Action::character, Insert::kept},  // Ctrl+Y
    {code, 26, Action::character, Insert::kept},  // Ctrl+Z
    {code, keys::enter, Action::finish, Insert::off},
    {code, ctrlC, Action::breakRun, Insert::kept},
    {scanCode, scan::ctrlBreak, Action::breakRun, Insert::kept},
    {code, backspace, Action::backspace, Insert::kept},
    {scanCode, scan::del, Action::deleteRight, Insert::kept},
    {code, tab, Action::tab, Insert::kept},
    {code, ctrlR, Action::toggleInsert, Insert::kept},
    {scanCode, scan::insert, Action::toggleInsert, Insert::kept},
    {code, ctrlRightBracket, Action::left, Insert::off},
    {scanCode, scan::left, Action::left, Insert::off},
    {code, ctrlBackslash, Action::right, Insert::off},
    {scanCode, scan::right, Action::right, Insert::off},
    {code, ctrlK, Action::home, Insert::off},
    {scanCode, scan::home, Action::home, Insert::off},
    {code, ctrlN, Action::end, Insert::off},
    {scanCode, scan::end, Action::end, Insert::off},
    {code, ctrlB, Action::wordLeft, Insert::off},
    {scanCode, scan::ctrlLeft, Action::wordLeft, Insert::off},
    {code, ctrlF, Action::wordRight, Insert::off},
    {scanCode, scan::ctrlRight, Action::wordRight, Insert::off},
    {code, ctrlE, Action::eraseToEnd, Insert::off},
    {scanCode, scan::ctrlEnd, Action::eraseToEnd, Insert::off},
    {code, escape, Action::erase, Insert::off},
    {code, ctrlU, Action::erase, Insert::off},
    {code, ctrlJ, Action::nothing, Insert::off},  // Ctrl+Enter
    {scanCode, scan::f1, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 1, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 2, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 3, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 4, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 5, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 6, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 7, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 8, Action::nothing, Insert::kept},
    {scanCode, scan::f10, Action::nothing, Insert::kept},
    {scanCode, scan::f11, Action::nothing, Insert::kept},
    {scanCode, scan::f12, Action::nothing, Insert::kept},
};

const Binding* bindingOf(const KeyText& key) {
    for (const Binding& binding : bindings)
        if (binding.scan ? isScan(key, binding.code) : isChar(key, binding.code)) return &binding;
    return nullptr;
}

} // namespace

bool isOrdinaryCharacter(const KeyText& key) {
    if (key.size() != 1) return false;
    if (codeOf(key[0]) >= 32) return true;
    const Binding* binding = bindingOf(key);
    return binding && binding->action == Action::character;
}

std::optional<Text> parseAnswerLine(std::string_view line) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && isFieldSpace(line[i])) ++i;
    };
    skipSpace();
    Text answer;
    if (i < line.size() && line[i] == '"') {
        // Quoted: everything up to the closing quote (or the end), kept whole.
        const auto close = line.find('"', i + 1);
        answer = line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos
                                                                    : close - i - 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        // Unquoted: up to the first comma, less the blanks at its end.
        const auto comma = std::min(line.find(',', i), line.size());
        answer = line.substr(i, comma - i);
        answer.erase(answer.find_last_not_of(' ') + 1);
        i = comma;
    }
    skipSpace();
    if (i != line.size()) return std::nullopt;  // a second field, or text after the quotes
    return answer;
}

AnswerLine::AnswerLine(ConsoleState& screen) : screen_(screen) {
    if (screen_.pendingWrap()) {
        // The prompt ended in the last column: the text starts on the next row.
        screen_.putText(" ");
        screen_.moveCursor(screen_.cursorPosition().row, 1);
    }
    const Position origin = screen_.cursorPosition();
    originLine_ = origin.row + static_cast<long long>(screen_.scrolls());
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
    const long long row = originLine_ - static_cast<long long>(screen_.scrolls()) + linear / width;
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
    const std::size_t grown = line_.insertMode ? text.size() + characters.size()
                                               : std::max(text.size(), at + characters.size());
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

AnswerLine::Outcome AnswerLine::take(const KeyText& key, bool anotherWaiting) {
    if (isOrdinaryCharacter(key)) {
        if (group_.size() == EditLine::groupLimit) enterGroup();
        group_ += key;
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

// Every key here acts on the EditLine and brings the screen up to date.
// NOLINTNEXTLINE(readability-function-size): one branch per kind of key, for now
AnswerLine::Outcome AnswerLine::carryOut(const KeyText& key) {
    if (isOrdinaryCharacter(key)) {
        enter(key);
        return Outcome::goOn;
    }
    const Binding* binding = bindingOf(key);
    if (!binding) {
        screen_.beep();  // Up, Down, Ctrl+G, Ctrl+L, Page Up, Alt+key, ...
        return Outcome::goOn;
    }
    if (binding->insert == Insert::off) line_.insertMode = false;
    const std::size_t at = line_.editPosition;
    const std::size_t length = line_.text.size();
    switch (binding->action) {
    case Action::finish:
        moveToEnd();
        return Outcome::finished;
    case Action::breakRun:
        moveToEnd();
        return Outcome::breakRequested;
    case Action::backspace:
        // At 0 it takes the character under the cursor instead.
        if (at > 0) {
            line_.editPosition = at - 1;
            removeRange(at - 1, 1);
        } else if (length > 0) {
            removeRange(0, 1);
        }
        break;
    case Action::deleteRight:
        if (at < length) removeRange(at, 1);
        break;
    case Action::tab:
        enter(Text(8 - at % 8, ' '));
        break;
    case Action::toggleInsert:
        line_.insertMode = !line_.insertMode;
        break;
    case Action::left:
        if (at > 0) moveTo(at - 1);
        break;
    case Action::right:
        // At the end it grows the text by a blank.
        if (at < length)
            moveTo(at + 1);
        else
            enter(" ");
        break;
    case Action::home:
        moveTo(0);
        break;
    case Action::end:
        moveToEnd();
        break;
    case Action::wordLeft:
        wordLeft();
        break;
    case Action::wordRight:
        wordRight();
        break;
    case Action::eraseToEnd:
        line_.text.resize(at);
        redraw(at, length - at);
        break;
    case Action::erase:
        line_.text.clear();
        line_.editPosition = 0;
        redraw(0, length);
        break;
    case Action::character:  // entered above
    case Action::nothing:
        break;
    }
    return Outcome::goOn;
}

} // namespace carryon
