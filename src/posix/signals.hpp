#pragma once
// The signals of the run: one table of what each does, handlers that only
// record (or, for a signal that ends the run, hand the terminal back and
// end the process by that same signal), and a pipe that wakes the main
// loop's waits.

#include "posix/sole_instance.hpp"

namespace carryon {

// What the main loop found recorded since it last looked.
struct PendingSignals {
    bool stop = false;       // a stop was asked for (SIGTSTP) and not cancelled since
    bool continued = false;  // the run was continued (SIGCONT)
    bool resized = false;    // the window changed size (SIGWINCH)
};

// One at a time: handlers and what they record are the process's own.
// A second instance while one exists throws std::logic_error.
class Signals {
public:
    // Installs the handlers of the table; the previous ones come back at
    // destruction. Throws TerminalError.
    Signals();
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // Readable whenever something was recorded; wait on it with poll().
    int wakeFd() const { return wakeRead_; }
    // Empties the wake pipe and reports what was recorded.
    PendingSignals take();
    // Stops the process as the asked-for stop would have, with the terminal
    // already handed back; returns once continued. A continue that arrived
    // after the request cancels it, as the kernel does with a pending stop:
    // then it returns at once.
    void stopAsRequested();

private:
    void release() noexcept;
    SoleInstance sole_;
    int wakeRead_ = -1;
};

} // namespace carryon
