#pragma once
// The signals of the run: one table of what each does, handlers that only
// record (or, for a signal that ends the run, hand the terminal back and
// end the process by that same signal), and a pipe that wakes the main
// loop's waits.

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's, for sigaction

#include <utility>
#include <vector>

#include "posix/sole_instance.hpp"

namespace carryon {

// What the main loop found recorded since it last looked.
struct PendingSignals {
    bool stop = false;       // a stop was asked for (SIGTSTP) and not cancelled since
    bool continued = false;  // the run was continued (SIGCONT)
    bool resized = false;    // the window changed size (SIGWINCH)
    // A signal that ends the run came while its handler held back (see
    // EndingsHeld): the main loop ends the run by it, with endBy().
    int ending = 0;
};

// One at a time: handlers and what they record are the process's own.
// A second instance while one exists throws std::logic_error.
class Signals {
public:
    // What goes in at construction. `all`: every handler of the table.
    // `faultsFirst`: only the handlers that cannot wait, those of the
    // faults the program makes itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
    // SIGABRT, SIGTRAP, SIGSYS: a blocked fault ends the process at once);
    // every other signal of the table is blocked, with one sigprocmask,
    // until installRest(). One that comes meanwhile waits in the kernel
    // and is delivered to its handler then: nothing ends the run without
    // handing the terminal back. Meanwhile nothing may block for long (a
    // write that cannot go out at once), since those signals could not
    // end the wait.
    enum class Install { all, faultsFirst };

    // Installs the handlers; the previous ones come back at destruction,
    // and so does the signal mask. A signal the system does not let the
    // process catch (one a debugger, valgrind or a sandbox keeps for
    // itself) is passed over. Throws TerminalError.
    explicit Signals(Install install = Install::all);
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // The handlers held back by Install::faultsFirst, then the signal mask
    // as it was: a signal that came meanwhile is acted on now. Once only;
    // afterwards it does nothing. Throws TerminalError.
    void installRest();

    // Readable whenever something was recorded; wait on it with poll().
    // -1 until installRest().
    int wakeFd() const { return wakeRead_; }
    // Empties the wake pipe and reports what was recorded.
    PendingSignals take();
    // Stops the process as the asked-for stop would have, with the terminal
    // already handed back; returns once continued. A continue that arrived
    // after the request cancels it, as the kernel does with a pending stop:
    // then it returns at once.
    void stopAsRequested();
    // Hands the terminal back and ends the process by `number`, as its
    // handler would have.
    [[noreturn]] static void endBy(int number);

private:
    void release() noexcept;
    void installFaults();
    void install(int number, const struct sigaction& handler);
    void restorePrevious() noexcept;

    SoleInstance sole_;
    int wakeRead_ = -1;
    stack_t previousStack_{};
    bool alternateStackSet_ = false;
    // What each handler replaced, to be put back at the end. The default
    // action, which nearly every signal has at start, is only marked: a
    // sigaction is 152 bytes, and the run keeps its start small.
    std::vector<std::pair<int, struct sigaction>> previousActions_;
    sigset_t defaultBefore_{};
    sigset_t maskBefore_{};
    bool restHeld_ = false;  // blocked, their handlers not yet in
};

// While one of these lives, a signal that ends the run (not a crash) is
// recorded instead of acted on in its handler: PendingSignals::ending, with
// a wake-up. The keyboard holds them while it waits for input and the
// terminal still owes answers to the queries it was sent, since handing the
// terminal back then would leave those answers, moments away, to the
// shell; the main loop takes them first. A second ending signal while one
// is held ends the run at once, and so does one while nothing waits.
class EndingsHeld {
public:
    explicit EndingsHeld(bool hold) noexcept;
    ~EndingsHeld();
    EndingsHeld(const EndingsHeld&) = delete;
    EndingsHeld& operator=(const EndingsHeld&) = delete;

private:
    bool hold_;
};

}  // namespace carryon
