#include "console/console.hpp"

#include "console/answer_line.hpp"
#include "console/field_rules.hpp"

namespace carryon {

void writeRedoFromStart(ConsoleState& screen) {
    screen.lineEnd();
    screen.putText("Redo from start");
    screen.lineEnd();
}

void writeBreakTexts(ConsoleState& screen) {
    screen.putText("*Break*");
    screen.lineEnd();
    screen.putText("Hit any key to return to system");
}

void Console::present() {
    display_.present(screen_);
    screen_.leftRowsTaken();
}

KeyText Console::takeKey(ReadAhead readAhead) {
    keyboard_.setReadAhead(readAhead);
    KeyText key = keyboard_.pollKey();
    if (!key.empty()) {
        // Keys typed far ahead still let the display take every row that
        // leaves the screen, and the screen holds no more than a screen of
        // them meanwhile.
        if (screen_.changes().heldRows() > static_cast<std::size_t>(screen_.height())) present();
        return key;
    }
    present();
    while (key.empty()) {
        keyboard_.awaitKey();
        key = keyboard_.pollKey();
    }
    return key;
}

Text Console::readAnswer(std::string_view prompt) {
    while (true) {
        screen_.putText(prompt);
        const Text line = editAnswerLine();
        screen_.lineEnd();
        if (auto answer = parseAnswerLine(line)) return *answer;
        writeRedoFromStart(screen_);
    }
}

// The break's texts are written once the answer line has ended, so that its
// rows are no longer held open to change.
Text Console::editAnswerLine() {
    if (auto text = typeAnswerLine()) return *text;
    breakRun();
}

std::optional<Text> Console::typeAnswerLine() {
    AnswerLine answer(screen_);
    while (true) {
        screen_.setCursorStyle(answer.line().insertMode ? CursorStyle::halfBlock : CursorStyle::underline);
        // The keys of a line are the run's: typing is read in bulk.
        const AnswerKey key = takeKey(ReadAhead::bulk);
        screen_.setCursorStyle(CursorStyle::hidden);
        // Only an ordinary character asks the keyboard whether more are
        // typed ahead: the question may cost the terminal a read.
        const bool anotherWaiting = key.action == AnswerAction::character && keyboard_.keyWaiting();
        switch (answer.take(key, anotherWaiting)) {
        case AnswerLine::Outcome::goOn: break;
        case AnswerLine::Outcome::finished: return answer.line().text;
        case AnswerLine::Outcome::breakRequested: return std::nullopt;
        }
    }
}

void Console::breakRun() {
    keyboard_.discardKeys();
    writeBreakTexts(screen_);
    present();
    // A key already on its way when the break came must not end the run.
    keyboard_.pause(breakPause);
    keyboard_.discardKeys();
    waitKey();
    keyboard_.discardKeys();
    screen_.lineEnd();
    throw EndOfRun{};
}

}  // namespace carryon
