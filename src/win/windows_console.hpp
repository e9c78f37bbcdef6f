#pragma once
// The Windows console adapter: the one object that owns the console for
// the run, as posix/terminal.hpp does a terminal.
//
// It opens the console itself (CONIN$ and CONOUT$, whatever the standard
// handles are), saves both handles' modes and the cursor's look, and for
// the run clears the input modes that would act on keys before the game
// sees them (processed, line, echo, window, mouse, quick-edit and
// virtual-terminal input). It gives back exactly what it found on every
// way out: the end, the break, a console control event (the window closed,
// logoff, shutdown), an exception, a crash.
//
// The keyboard reads input records only as far as the game takes keys:
// what is typed after the last key the game reads stays in the console
// for the program that reads it next. Its waits block in
// WaitForMultipleObjects on the input and an event that the control
// handler sets; the handler only records.

#include <memory>
#include <stdexcept>

#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "game/clock.hpp"

namespace carryon::win {

// The console cannot be had: there is none (the program runs in a terminal
// that is not a Windows console, such as mintty), or it refuses the modes.
class ConsoleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WindowsConsole {
public:
    // The model is never larger than this; a larger window shows the game
    // in its top-left part.
    static constexpr int modelLimit = 1000;  // columns, and rows

    WindowsConsole();  // throws ConsoleError; then nothing stays changed
    ~WindowsConsole();
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    ConsoleState& screen();
    Keyboard& keyboard();
    Display& display();

    // Writes the last frame and hands the console back; throws ConsoleError
    // when the console refuses its modes back. Destroying the console
    // without it does the same and keeps quiet about failures.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The local time of day from the system's clock.
class WindowsClock final : public TimeOfDayClock {
public:
    float timeOfDay() override;
};

}  // namespace carryon::win
