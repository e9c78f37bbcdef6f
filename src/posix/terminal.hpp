#pragma once
// The terminal adapter: the one object that owns the terminal, the screen
// model and the keyboard for the run.
//
// It is made of parts with one job each:
//   terminal_mode  raw settings in, everything handed back on every way out,
//                  from a signal handler too (async-signal-safe, never blocking)
//   signals        one table of what each signal does; handlers that record,
//                  and a pipe that wakes the waits
//   input_pump     the Keyboard: one poll loop, one place for the end of input,
//                  and what it reads of the terminal's input no more than
//                  the run takes (the rest is the shell's)
//   output         the one output path, through a ScreenWriter: the renderer
//                  (cursor addressing), the dumb terminal, the transcript
//   terminfo       the terminal's own description (its keys, its modes)
//   hang_up        the controlling terminal's hang-up, met in a read or a write
// and this facade, which starts them step by step, chooses the kind of
// output, bounds the model's size, asks the terminal what it can tell (its
// cursor style) with the first frame drawn once nothing typed ahead waits,
// without waiting for the answer, takes what is still owed before the
// terminal goes back, and acts on what the signals recorded (stop,
// continue, resize, an end held back while answers were owed).
//
// Destroying it writes the last frame and hands the terminal back.

#include <memory>

#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "posix/system_error.hpp"

namespace carryon {

class Terminal {
public:
    // The model is never larger than this; a larger terminal shows the game
    // in its top-left part.
    static constexpr int modelLimit = 1000;  // columns, and rows

    Terminal();  // throws TerminalError; then nothing stays changed
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    ConsoleState& screen();
    Keyboard& keyboard();
    Display& display();

    // Writes the last frame at the normal end; throws TerminalError when the
    // output fails for another reason than being gone. Destroying the
    // terminal without it writes the frame and keeps quiet about failures.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace carryon
