#pragma once
// The answer line: the EditLine the player types and edits after a prompt,
// and its screen upkeep.

#include <cstddef>
#include <string_view>

#include "console/answer_keys.hpp"
#include "console/console_state.hpp"
#include "console/text.hpp"

namespace carryon {

struct EditLine {
    static constexpr std::size_t maxLength = 255;
    // Characters typed ahead enter together, at most this many at once.
    static constexpr std::size_t groupLimit = 16;
    Text text;
    std::size_t editPosition = 0;
    bool insertMode = false;
};

// One answer line on the screen. It starts at the output position and keeps
// the cells from there on equal to its text, wrapping at the right edge and
// scrolling the viewport as putText does; between keys the output position
// is the cell of the editPosition, never pendingWrap.
class AnswerLine {
public:
    enum class Outcome { goOn, finished, breakRequested };

    // The answer line is being edited from its construction to its end:
    // ConsoleState::answerLineRow tells where it starts meanwhile.
    explicit AnswerLine(ConsoleState& screen);
    ~AnswerLine() { screen_.endAnswerLine(); }
    AnswerLine(const AnswerLine&) = delete;
    AnswerLine& operator=(const AnswerLine&) = delete;

    const EditLine& line() const { return line_; }

    // Takes the next key, as the editor reads them. Ordinary characters
    // typed ahead (`anotherWaiting`: a further key is already waiting)
    // gather into a group of up to EditLine::groupLimit and enter together
    // when none waits behind them, the group is full, or an editing key
    // comes, which then is carried out.
    Outcome take(const AnswerKey& key, bool anotherWaiting);

    // Enters characters at the editPosition: all of them, or none and one
    // beep when the text would grow past 255.
    void enter(std::string_view characters);
    // Carries out a key: an ordinary character is entered, an editing key
    // does what its action says, any other key beeps. A break leaves the
    // editPosition at the end of the text, where the break's texts follow.
    Outcome carryOut(const AnswerKey& key);
    // Moves the editPosition to the end of the text.
    void moveToEnd() { moveTo(line_.text.size()); }

private:
    // What an action does to the EditLine and the screen, and the outcome.
    struct Handler {
        AnswerAction action;
        void (*carryOut)(AnswerLine& line, const KeyText& key);
        Outcome outcome;
    };
    static const Handler handlers[answerActionCount];

    void enterGroup();
    void moveTo(std::size_t position);
    void removeRange(std::size_t from, std::size_t count);
    void redraw(std::size_t first, std::size_t lost);
    Position cellOf(std::size_t index) const;
    std::size_t firstVisible() const;
    void placeCursor();
    void backspace();
    void deleteRight();
    void tab();
    void left();
    void right();
    void eraseToEnd();
    void erase();
    void wordLeft();
    void wordRight();

    ConsoleState& screen_;
    EditLine line_;
    Text group_;  // ordinary characters taken but not entered yet
    // Where the text's first cell is: the row counted with the scrolls so
    // far, so that it stays right when the viewport scrolls.
    long long originLine_ = 0;
    int originColumn_ = 1;
};

}  // namespace carryon
