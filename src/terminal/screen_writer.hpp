#pragma once
// What every kind of output does with the screen model: a terminal with
// cursor addressing (Renderer), a dumb terminal, a plain transcript. Each
// turns the model into the bytes its output needs; the adapter writes them.

#include <string>

#include "console/console_state.hpp"

namespace carryon {

class ScreenWriter {
public:
    virtual ~ScreenWriter() = default;
    // Appends the bytes that bring the output up to the screen model.
    virtual void frame(const ConsoleState& screen, std::string& out) = 0;
    // Appends the run's last bytes: the final frame and whatever hands the
    // output back as it was.
    virtual void finish(const ConsoleState& screen, std::string& out) = 0;
    // What the output shows is no longer known (resumed, or resized to
    // `columns` x `rows`): the next frame shows everything afresh.
    virtual void invalidate(int /*columns*/, int /*rows*/) {}
    // The bytes that hand the output back from the state of the latest
    // frame, for a signal handler that cannot look at the model; empty
    // where nothing needs handing back.
    virtual std::string restoreSequence() const { return {}; }
};

} // namespace carryon
