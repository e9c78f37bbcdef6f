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

} // namespace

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

bool isOrdinaryCharacter(const KeyText& key) {
    if (key.size() != 1) return false;
    switch (const unsigned code = codeOf(key[0])) {
    case 1: case 4: case 15: case 16: case 17: case 19:  // Ctrl+A, D, O, P, Q, S
    case 22: case 23: case 24: case 25: case 26:         // Ctrl+V, W, X, Y, Z
        return true;
    default:
        return code >= 32;
    }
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
void AnswerLine::redraw(std::size_t first, std::size_t lost) {
    const std::size_t end = line_.text.size() + lost;
    first = std::max(first, firstVisible());
    if (first < end) {
        const Position cell = cellOf(first);
        if (first > 0 && cell.column == 1 && cell.row > 1)
            screen_.moveCursor(cell.row - 1, screen_.width() + 1);  // wraps (and scrolls) as typed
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
// below the viewport: the character there (a blank at the end) is written,
// which scrolls, and the cursor steps back onto it, in column 1.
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

namespace {

// The keys that first switch insertMode off, then act.
bool switchesInsertOff(const KeyText& key) {
    if (key.size() == 1) {
        switch (codeOf(key[0])) {
        case keys::enter: case ctrlRightBracket: case ctrlBackslash: case ctrlK: case ctrlN:
        case ctrlB: case ctrlF: case ctrlE: case escape: case ctrlU: case ctrlJ:
            return true;
        default:
            return false;
        }
    }
    for (unsigned code : {scan::left, scan::right, scan::home, scan::end, scan::ctrlLeft,
                          scan::ctrlRight, scan::ctrlEnd})
        if (isScan(key, code)) return true;
    return false;
}

bool isFunctionKey(const KeyText& key) {
    if (key.size() != 2 || key[0] != '\0') return false;
    const unsigned code = codeOf(key[1]);
    return (code >= scan::f1 && code <= scan::f10) || code == scan::f11 || code == scan::f12;
}

} // namespace

// Every key here acts on the EditLine and brings the screen up to date; the
// keys that are not named beep and do nothing else.
AnswerLine::Outcome AnswerLine::carryOut(const KeyText& key) {
    if (switchesInsertOff(key)) line_.insertMode = false;
    const std::size_t at = line_.editPosition;
    const std::size_t length = line_.text.size();
    auto is = [&key](unsigned code, unsigned scanCode) {
        return isChar(key, code) || isScan(key, scanCode);
    };
    if (isChar(key, keys::enter)) {
        moveToEnd();
        return Outcome::finished;
    } else if (isChar(key, ctrlC) || isScan(key, scan::ctrlBreak)) {
        return Outcome::breakRequested;
    } else if (isChar(key, backspace)) {
        if (at > 0) {
            line_.editPosition = at - 1;
            removeRange(at - 1, 1);
        } else if (length > 0) {
            removeRange(0, 1);
        }
    } else if (isScan(key, scan::del)) {
        if (at < length) removeRange(at, 1);
    } else if (isChar(key, tab)) {
        enter(Text(8 - at % 8, ' '));
    } else if (is(ctrlR, scan::insert)) {
        line_.insertMode = !line_.insertMode;
    } else if (is(ctrlRightBracket, scan::left)) {
        if (at > 0) moveTo(at - 1);
    } else if (is(ctrlBackslash, scan::right)) {
        if (at < length)
            moveTo(at + 1);
        else
            enter(" ");
    } else if (is(ctrlK, scan::home)) {
        moveTo(0);
    } else if (is(ctrlN, scan::end)) {
        moveToEnd();
    } else if (is(ctrlB, scan::ctrlLeft)) {
        wordLeft();
    } else if (is(ctrlF, scan::ctrlRight)) {
        wordRight();
    } else if (is(ctrlE, scan::ctrlEnd)) {
        line_.text.resize(at);
        redraw(at, length - at);
    } else if (isChar(key, escape) || isChar(key, ctrlU)) {
        line_.text.clear();
        line_.editPosition = 0;
        redraw(0, length);
    } else if (isChar(key, ctrlJ) || isFunctionKey(key)) {
        // nothing besides what switchesInsertOff did
    } else {
        screen_.beep();  // Up, Down, Ctrl+G, Ctrl+L, Page Up, Alt+key, ...
    }
    return Outcome::goOn;
}

} // namespace carryon
