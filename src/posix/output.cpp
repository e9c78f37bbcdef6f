#include "posix/output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace carryon {
namespace {

// Marks a write in progress for the hand-back, however the write ends.
struct WriteInProgress {
    WriteInProgress() { TerminalMode::outputWriting(true); }
    ~WriteInProgress() { TerminalMode::outputWriting(false); }
};

} // namespace

Output::Output(int fd, OutputKind kind, std::unique_ptr<ScreenWriter> writer, TerminalMode& mode)
    : fd_(fd), kind_(kind), writer_(std::move(writer)), mode_(mode), enterBytes_(mode.enterBytes()) {}

void Output::present(const ConsoleState& screen) {
    bytes_ = std::exchange(enterBytes_, {});
    writer_->frame(screen, bytes_);
    // Published before the write: undoing all of this frame is right also
    // when only part of it arrives.
    mode_.publishRestore(writer_->restoreSequence());
    write(bytes_);
}

void Output::redraw(const ConsoleState& screen, int columns, int rows, bool entering) {
    if (entering) enterBytes_ = mode_.enterBytes();
    writer_->invalidate(columns, rows);
    present(screen);
}

// Only a terminal with addressing has anything to hand back; the renderer's
// last bytes leave it in a state it can take again.
void Output::release(const ConsoleState& screen) {
    if (kind_ != OutputKind::terminal) return;
    bytes_.clear();
    writer_->finish(screen, bytes_);
    bytes_ += mode_.leaveBytes();
    write(bytes_);
    mode_.publishRestore({});
}

void Output::finish(const ConsoleState& screen) noexcept {
    try {
        bytes_.clear();
        writer_->finish(screen, bytes_);
        bytes_ += mode_.leaveBytes();
        write(bytes_);
    } catch (...) {
        // The output is gone, or there is no memory left to say goodbye in.
    }
    mode_.publishRestore({});
}

// A failed write means the output is gone: the run ends.
void Output::write(std::string_view bytes) {
    const WriteInProgress writing;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone else made the output non-blocking: wait for room.
            pollfd room{fd_, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR) throw EndOfRun{};
        } else {
            throw EndOfRun{};
        }
    }
}

} // namespace carryon
