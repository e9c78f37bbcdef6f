#pragma once
// The terminal adapter: the one object that owns the terminal for the run.
//
// It reads the screen size once, puts the keyboard into raw mode (no echo,
// no line buffering, Ctrl+C, Ctrl+Z and Ctrl+\ arriving as keys), and
// hands everything back exactly as it was on every way out: the normal end,
// a break, the end of input, a terminating or crashing signal, an uncaught
// exception. Signal handlers only record (through a pipe that wakes the
// wait) or, for the signals that end the program, restore and re-raise.
//
// Where standard input is not a terminal, keys are decoded from its bytes
// and termios is left alone; where standard output is not a terminal (or
// TERM is dumb or unset), no control sequences are written: the screen is
// written as a plain transcript.

#include <memory>
#include <stdexcept>

#include "console/console_state.hpp"
#include "console/keyboard.hpp"

namespace carryon {

// Setup failed; the message says why. The terminal is left untouched.
struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Terminal {
public:
    Terminal();  // throws TerminalError
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int width() const;
    int height() const;
    Keyboard& keyboard();
    Display& display();
    // Lets a plain transcript collect the rows that leave the screen.
    void attach(ConsoleState& screen);
    // The last frame or the transcript's rest, then the hand-back.
    void finish(const ConsoleState& screen);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace carryon
