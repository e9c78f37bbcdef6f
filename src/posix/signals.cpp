#include "posix/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "posix/system_error.hpp"
#include "posix/terminal_mode.hpp"

namespace carryon {
namespace {

// ===== What each signal does ===============================================
enum class Action {
    end,           // hand the terminal back, then end by the same signal
                   // (or let the main loop do it: EndingsHeld)
    crash,         // the same, at once always: a handler that returned
                   // would meet the fault again
    endUnlessOwn,  // SIGPIPE: the run's own write to a closed pipe fails
                   // with EPIPE and ends the run as the end of output;
                   // sent by another process, it ends the run as SIGTERM
    stop,          // record: the main loop hands back and stops
    resume,        // record, and cancel a stop not yet carried out
    resize,        // record: the main loop draws everything afresh
};

struct SignalRule {
    int number;
    Action action;
};

// Every signal whose default action ends or stops the process, or that the
// run acts on. Left at the system's default: SIGKILL and SIGSTOP (they
// cannot be caught), SIGCHLD and SIGURG (ignored by default), SIGTTIN and
// SIGTTOU (they stop a run in the background, which does not hold the
// display, and a handler would turn the kernel's retried read or
// tcsetattr into a loop). The real-time signals, which no one sends the
// game on purpose, end a process by default as well, and one sent by
// mistake must not leave the terminal raw: they all end the run, for one
// sigaction each (31 on Linux). The kernel takes one handler per call,
// some 1.3 microseconds each, so a run installs those that can wait after
// its first frame (Install::faultsFirst), holding back only the signals of
// this table meanwhile: SIGTTIN and SIGTTOU blocked would let a run in the
// background take the terminal from the job in the foreground.
constexpr SignalRule signalTable[] = {
    // sent by people and by the system
    {.number = SIGHUP, .action = Action::end},
    {.number = SIGINT, .action = Action::end},
    {.number = SIGQUIT, .action = Action::end},
    {.number = SIGTERM, .action = Action::end},
    {.number = SIGUSR1, .action = Action::end},
    {.number = SIGUSR2, .action = Action::end},
    {.number = SIGALRM, .action = Action::end},
    {.number = SIGVTALRM, .action = Action::end},
    {.number = SIGPROF, .action = Action::end},
    {.number = SIGXCPU, .action = Action::end},
    {.number = SIGXFSZ, .action = Action::end},
    {.number = SIGIO, .action = Action::end},
#ifdef SIGPWR
    {.number = SIGPWR, .action = Action::end},
#endif
#ifdef SIGSTKFLT
    {.number = SIGSTKFLT, .action = Action::end},
#endif
    {.number = SIGPIPE, .action = Action::endUnlessOwn},
    // crashes, and the same signals sent from outside
    {.number = SIGSEGV, .action = Action::crash},
    {.number = SIGBUS, .action = Action::crash},
    {.number = SIGFPE, .action = Action::crash},
    {.number = SIGILL, .action = Action::crash},
    {.number = SIGABRT, .action = Action::crash},
    {.number = SIGTRAP, .action = Action::crash},
    {.number = SIGSYS, .action = Action::crash},
    // job control and the window
    {.number = SIGTSTP, .action = Action::stop},
    {.number = SIGCONT, .action = Action::resume},
    {.number = SIGWINCH, .action = Action::resize},
};

// Whether a signal's handler can wait for Signals::installRest(), the
// signal blocked meanwhile: all but the faults, which the kernel delivers
// even when blocked, with the default action, ending the process at once.
constexpr bool canWait(Action action) { return action != Action::crash; }

// ===== What the handlers share with the main loop ==========================
std::atomic<bool> stopRequested{false};
std::atomic<bool> continuedFlag{false};
std::atomic<bool> resizedFlag{false};
std::atomic<int> wakeWrite{-1};
// Set while an EndingsHeld lives; the signal held back, until taken; and
// whether one was held at all, after which the next ends the run at once.
std::atomic<bool> endingsHeld{false};
std::atomic<int> heldEnding{0};
std::atomic<bool> endingWasHeld{false};

void wake() noexcept {
    const int savedErrno = errno;
    const char byte = 0;
    // A full pipe already wakes the loop: the flags carry what happened.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite.load(), &byte, 1);
    errno = savedErrno;
}

void restoreDefault(int number) noexcept {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
}

// Runs with every signal blocked, so the raised one is delivered, with its
// default action, as the handler returns.
extern "C" void handBackAndEnd(int number) {
    handTerminalBack();
    restoreDefault(number);
    ::raise(number);
}

extern "C" void onEnding(int number) {
    if (endingsHeld.load() && !endingWasHeld.exchange(true)) {
        heldEnding = number;
        wake();
        return;
    }
    handBackAndEnd(number);
}

extern "C" void onPipe(int number, siginfo_t* info, void*) {
    // The kernel's SIGPIPE for a failed write names the writer itself.
    if (info && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
    onEnding(number);
}

extern "C" void onRecorded(int number) {
    if (number == SIGTSTP) stopRequested = true;
    if (number == SIGCONT) {
        stopRequested = false;
        continuedFlag = true;
    }
    if (number == SIGWINCH) resizedFlag = true;
    wake();
}

struct sigaction actionFor(Action action) {
    struct sigaction handler {};
    sigemptyset(&handler.sa_mask);
    switch (action) {
    case Action::end:
    case Action::crash:
        sigfillset(&handler.sa_mask);
        handler.sa_handler = action == Action::end ? onEnding : handBackAndEnd;
        handler.sa_flags = SA_ONSTACK;
        break;
    case Action::endUnlessOwn:
        sigfillset(&handler.sa_mask);
        handler.sa_sigaction = onPipe;
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        break;
    case Action::stop:
    case Action::resume:
    case Action::resize:
        handler.sa_handler = onRecorded;
        handler.sa_flags = SA_RESTART;
        break;
    }
    return handler;
}

bool isDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

bool isIgnored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// A crash from a stack overflow still runs its handler, on a stack of its
// own; untouched until then, it costs no memory.
alignas(16) char alternateStack[64 * 1024];

std::atomic<bool> signalsHeld{false};

}  // namespace

Signals::Signals(Install install) : sole_(signalsHeld, "Signals") {
    endingWasHeld = false;
    heldEnding = 0;
    try {
        const stack_t stack{.ss_sp = alternateStack, .ss_flags = 0, .ss_size = sizeof alternateStack};
        if (::sigaltstack(&stack, &previousStack_) != 0) throw systemError("sigaltstack");
        alternateStackSet_ = true;
        installFaults();
        if (install == Install::all) installRest();
    } catch (...) {
        release();
        throw;
    }
}

Signals::~Signals() { release(); }

void Signals::release() noexcept {
    restorePrevious();
    // What was held back is delivered now, with the actions of before.
    if (restHeld_) ::sigprocmask(SIG_SETMASK, &maskBefore_, nullptr);
    restHeld_ = false;
    if (alternateStackSet_) ::sigaltstack(&previousStack_, nullptr);
    alternateStackSet_ = false;
    const int write = wakeWrite.exchange(-1);
    if (write >= 0) ::close(write);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    wakeRead_ = -1;
}

// The handlers that cannot wait go in with every signal blocked; then the
// mask is as before but for the signals whose handlers wait.
void Signals::installFaults() {
    sigset_t all;
    sigfillset(&all);
    if (::sigprocmask(SIG_SETMASK, &all, &maskBefore_) != 0) throw systemError("sigprocmask");
    restHeld_ = true;
    sigset_t held = maskBefore_;
    sigemptyset(&defaultBefore_);
    for (const SignalRule& rule : signalTable) {
        if (canWait(rule.action))
            sigaddset(&held, rule.number);
        else
            install(rule.number, actionFor(rule.action));
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&held, number);
    if (::sigprocmask(SIG_SETMASK, &held, nullptr) != 0) throw systemError("sigprocmask");
}

// The wake pipe first: only these handlers write to it.
void Signals::installRest() {
    if (!restHeld_) return;
    int wakePipe[2];
    if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) throw systemError("pipe");
    wakeRead_ = wakePipe[0];
    wakeWrite = wakePipe[1];
    for (const SignalRule& rule : signalTable)
        if (canWait(rule.action)) install(rule.number, actionFor(rule.action));
    const struct sigaction ending = actionFor(Action::end);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) install(number, ending);
    if (::sigprocmask(SIG_SETMASK, &maskBefore_, nullptr) != 0) throw systemError("sigprocmask");
    restHeld_ = false;
}

// A signal ignored by whoever started the run (nohup, a shell's background
// job) stays ignored, as that caller asked. SIGPIPE is the exception: many
// launchers (Python's among them) pass it on ignored only because they
// ignore it themselves, and the run's own writes never need it ignored,
// since its handler lets them fail with EPIPE.
//
// One call sets the handler and reads what it replaces; an ignored signal
// gets its SIG_IGN back at once. The caller has the signal blocked
// meanwhile, so it never meets the handler in between: putting SIG_IGN
// back discards one that came. A signal the system keeps for itself
// (EINVAL) is passed over.
void Signals::install(int number, const struct sigaction& handler) {
    struct sigaction previous {};
    if (::sigaction(number, &handler, &previous) != 0) {
        if (errno == EINVAL) return;
        throw systemError("sigaction");
    }
    if (isIgnored(previous) && number != SIGPIPE) {
        if (::sigaction(number, &previous, nullptr) != 0) throw systemError("sigaction");
        return;
    }
    if (isDefault(previous))
        sigaddset(&defaultBefore_, number);
    else
        previousActions_.emplace_back(number, previous);
}

void Signals::restorePrevious() noexcept {
    while (!previousActions_.empty()) {
        const auto& [number, previous] = previousActions_.back();
        ::sigaction(number, &previous, nullptr);
        previousActions_.pop_back();
    }
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (sigismember(&defaultBefore_, number) == 1) restoreDefault(number);
    sigemptyset(&defaultBefore_);
}

PendingSignals Signals::take() {
    char drop[64];
    while (::read(wakeRead_, drop, sizeof drop) > 0) {}
    return {.stop = stopRequested.load(),
        .continued = continuedFlag.exchange(false),
        .resized = resizedFlag.exchange(false),
        .ending = heldEnding.exchange(0)};
}

void Signals::endBy(int number) {
    handTerminalBack();
    restoreDefault(number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);  // not reached: the default action ends the process
}

EndingsHeld::EndingsHeld(bool hold) noexcept : hold_(hold) {
    if (hold_) endingsHeld = true;
}

EndingsHeld::~EndingsHeld() {
    if (hold_) endingsHeld = false;
}

// The stop signal is raised while blocked, so that it waits as the kernel's
// own pending stop: a SIGCONT from then on discards it in the kernel. One
// that came earlier, after the request, has cleared `stopRequested`; then
// the waiting signal is taken back before it can stop anything.
void Signals::stopAsRequested() {
    sigset_t stop, previousMask;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, &previousMask);
    struct sigaction own {};
    ::sigaction(SIGTSTP, nullptr, &own);
    restoreDefault(SIGTSTP);
    ::raise(SIGTSTP);
    if (!stopRequested.exchange(false)) {
        const timespec now{};
        ::sigtimedwait(&stop, nullptr, &now);
    }
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &own, nullptr);
}

}  // namespace carryon
