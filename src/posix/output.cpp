#include "posix/output.hpp"

#include <cerrno>
#include <utility>

#include "posix/hang_up.hpp"
#include "posix/system_error.hpp"

namespace carryon {

Output::Output(int fd, OutputKind kind, std::unique_ptr<ScreenWriter> writer, TerminalMode& mode,
    bool controllingTerminal, std::function<void()> finishStart)
    : fd_(fd), kind_(kind), writer_(std::move(writer)), mode_(mode),
      controllingTerminal_(controllingTerminal), finishStart_(std::move(finishStart)) {}

void Output::present(const ConsoleState& screen, std::string_view first) {
    bytes_.assign(first);
    writer_->frame(screen, bytes_);
    // Published before the write: undoing all of this frame is right also
    // when only part of it arrives.
    mode_.publishRestore(writer_->restore());
    write(bytes_);
}

void Output::redraw(const ConsoleState& screen, int columns, int rows) {
    writer_->invalidate(columns, rows);
    present(screen);
}

// Only a terminal with addressing has anything to hand back; the renderer's
// last bytes leave it in a state it can take again.
void Output::handBackForStop(const ConsoleState& screen) {
    if (kind_ == OutputKind::terminal) writeEnding(screen);
}

void Output::writeLastFrame(const ConsoleState& screen) {
    if (closed_) return;
    closed_ = true;
    writeEnding(screen);
}

// The writer's last bytes: after them the display needs nothing handed back.
void Output::writeEnding(const ConsoleState& screen) {
    bytes_.clear();
    writer_->finish(screen, bytes_);
    write(bytes_);
    mode_.publishRestore(RestoreBytes{});
}

void Output::writeLastFrameQuietly(const ConsoleState& screen) noexcept {
    try {
        writeLastFrame(screen);
    } catch (...) {
        // The output is gone, or there is no memory left to say goodbye in.
    }
    mode_.publishRestore(RestoreBytes{});
}

// An output that is gone (a reader that left, a terminal that went away)
// ends the run as the end of input does; the controlling terminal's
// hang-up ends it by SIGHUP, as in a read. A file or pipe that fails for
// another reason (a full disk) has lost the transcript: that is an error.
void Output::write(std::string_view bytes) {
    if (finishStart_) {
        bytes.remove_prefix(TerminalMode::writeAtOnce(fd_, bytes));
        std::exchange(finishStart_, nullptr)();
    }
    if (TerminalMode::write(fd_, bytes)) return;
    if (kind_ == OutputKind::transcript && errno != EPIPE) throw systemError("standard output");
    if (controllingTerminal_ && errno == EIO) raiseHangUp();
    throw EndOfRun{};
}

}  // namespace carryon
