#pragma once
// The one output path of the run: a ScreenWriter turns the screen model into
// bytes, and they are written here, in one write per frame. Each frame also
// publishes the bytes that undo it, for the signal hand-back.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/end_of_run.hpp"
#include "posix/terminal_mode.hpp"
#include "terminal/screen_writer.hpp"

namespace carryon {

enum class OutputKind {
    terminal,      // cursor addressing: the renderer
    dumbTerminal,  // a person reading a terminal without it (TERM dumb or unset)
    transcript,    // a file or a pipe
};

class Output {
public:
    // `controllingTerminal`: the output is the run's controlling terminal,
    // whose hang-up ends the run by SIGHUP (posix/hang_up.hpp), also when
    // the run meets it in a write. `finishStart`, where given, runs once,
    // as soon as the first write has gone out as far as the output takes
    // it at once: that write waits for room, or reports a failure, only
    // after it (posix/signals.hpp, Install::faultsFirst).
    Output(int fd, OutputKind kind, std::unique_ptr<ScreenWriter> writer, TerminalMode& mode,
        bool controllingTerminal = false, std::function<void()> finishStart = {});

    // Throws EndOfRun when the output is gone (a closed pipe, a lost terminal),
    // TerminalError when a file or pipe fails otherwise (a full disk).
    // `first` goes out ahead of the frame, in the same write.
    void present(const ConsoleState& screen, std::string_view first = {});
    // What the output shows is no longer known (the terminal was resized to
    // `columns` x `rows`, or used by others while the run was stopped):
    // everything is shown afresh.
    void redraw(const ConsoleState& screen, int columns, int rows);
    // Hands the display back for a stop: the renderer's last bytes, after
    // which the terminal needs nothing more undone; redraw() takes it again.
    void handBackForStop(const ConsoleState& screen);
    // The run's last bytes, once: as present() throws, at the normal end,
    // so that a transcript that could not be written is not taken for done.
    void writeLastFrame(const ConsoleState& screen);
    // The same on every other way out. Never throws: an output that is gone
    // takes nothing more.
    void writeLastFrameQuietly(const ConsoleState& screen) noexcept;

private:
    void writeEnding(const ConsoleState& screen);
    void write(std::string_view bytes);

    int fd_;
    OutputKind kind_;
    std::unique_ptr<ScreenWriter> writer_;
    TerminalMode& mode_;
    std::string bytes_;
    bool closed_ = false;
    bool controllingTerminal_;
    std::function<void()> finishStart_;
};

}  // namespace carryon
