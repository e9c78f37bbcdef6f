#pragma once
// The console services the game uses: the screen model's output operations,
// the keyboard, and readAnswer. Waits block on the keyboard; before each
// one the display is brought up to the screen model, so one batch of work
// reaches the terminal in one piece.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "console/text.hpp"

namespace carryon {

// What the console writes after an answer line, at the output position:
// "Redo from start" on a row of its own after a line the field rules
// refused (the line's own row ended already), and at a break "*Break*"
// and "Hit any key to return to system" below it.
void writeRedoFromStart(ConsoleState& screen);
void writeBreakTexts(ConsoleState& screen);

class Console {
public:
    // How long "Hit any key to return to system" stands before a key counts.
    static constexpr int breakPause = 500;  // milliseconds

    Console(ConsoleState& screen, Keyboard& keyboard, Display& display)
        : screen_(screen), keyboard_(keyboard), display_(display) {}

    void clearScreen() { screen_.clearScreen(); }
    void writeText(std::string_view text) { screen_.writeText(text); }
    void writeLine(std::string_view text) { screen_.writeLine(text); }

    // The oldest waiting key; when none is waiting, shows the screen and
    // blocks until one comes. The game's questions take their answers so,
    // and N ends the run: the keyboard reads no further than this key.
    KeyText waitKey() { return takeKey(ReadAhead::toTheKey); }

    // Writes the prompt, lets the player type a line, and returns the answer
    // the field rules take from it, asking again after "Redo from start".
    Text readAnswer(std::string_view prompt);

    // The editor of one answer line: shows the cursor while it waits for
    // keys, enters typed characters in groups, and returns the text at
    // Enter. A break writes its texts and throws EndOfRun.
    Text editAnswerLine();

    // The break: "*Break*" at the cursor, "Hit any key to return to system",
    // a key, and the end of the run (throws EndOfRun).
    [[noreturn]] void breakRun();

private:
    // Brings the display up to the screen model.
    void present();
    // waitKey, with the keyboard reading as far ahead as `readAhead` lets it.
    KeyText takeKey(ReadAhead readAhead);
    // The editor proper: the text at Enter, or nothing at a break.
    std::optional<Text> typeAnswerLine();

    ConsoleState& screen_;
    Keyboard& keyboard_;
    Display& display_;
};

}  // namespace carryon
