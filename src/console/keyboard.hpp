#pragma once
// What the console needs of a keyboard and a display. The terminal adapter
// provides the real ones; tests provide a scripted keyboard.

#include "console/console_state.hpp"
#include "console/end_of_run.hpp"
#include "console/text.hpp"

namespace carryon {

// How far a keyboard may read ahead of the keys it gives, where what it
// reads is shared with whoever reads after the run (a terminal's input).
enum class ReadAhead {
    bulk,     // as much as is waiting: the keys typed ahead are the run's
    toTheKey  // no further than the key it gives: that key may end the run,
              // and what was typed after it belongs to the next reader
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The oldest waiting key, or "" at once when none is waiting.
    virtual KeyText pollKey() = 0;
    // Whether a further key is waiting, without taking it.
    virtual bool keyWaiting() = 0;
    // Drops every waiting key.
    virtual void discardKeys() = 0;
    // Blocks until a key is waiting. Throws EndOfRun when none can come.
    virtual void awaitKey() = 0;
    // Lets `milliseconds` pass; keys typed meanwhile wait in the queue.
    virtual void pause(int milliseconds) = 0;
    // How far the next polls and waits may read ahead; bulk at start. A
    // keyboard whose source no one reads after the run ignores it.
    virtual void setReadAhead(ReadAhead) {}
};

class Display {
public:
    virtual ~Display() = default;
    // Brings what the player sees up to the screen model.
    virtual void present(const ConsoleState& screen) = 0;
};

}  // namespace carryon
