#include "console/console.hpp"

#include "console/answer_input.hpp"

namespace carryon {

KeyText Console::waitKey() {
    KeyText key = keyboard_.pollKey();
    if (!key.empty()) return key;
    display_.present(screen_);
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
        screen_.lineEnd();
        screen_.putText("Redo from start");
        screen_.lineEnd();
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
    Text group;
    auto enterGroup = [&] {
        if (!group.empty()) answer.enter(group);
        group.clear();
    };
    while (true) {
        screen_.setCursorStyle(answer.line().insertMode ? CursorStyle::halfBlock
                                                       : CursorStyle::underline);
        const KeyText key = waitKey();
        screen_.setCursorStyle(CursorStyle::hidden);
        if (isOrdinaryCharacter(key)) {
            if (group.size() == EditLine::groupLimit) enterGroup();
            group += key;
            if (!keyboard_.keyWaiting()) enterGroup();
            continue;
        }
        enterGroup();
        switch (answer.carryOut(key)) {
        case AnswerLine::Outcome::goOn:
            break;
        case AnswerLine::Outcome::finished:
            return answer.line().text;
        case AnswerLine::Outcome::breakRequested:
            answer.moveToEnd();
            return std::nullopt;
        }
    }
}

void Console::breakRun() {
    keyboard_.discardKeys();
    screen_.putText("*Break*");
    screen_.lineEnd();
    screen_.putText("Hit any key to return to system");
    display_.present(screen_);
    // A key already on its way when the break came must not end the run.
    keyboard_.pause(breakPause);
    keyboard_.discardKeys();
    waitKey();
    keyboard_.discardKeys();
    screen_.lineEnd();
    throw EndOfRun{};
}

} // namespace carryon
