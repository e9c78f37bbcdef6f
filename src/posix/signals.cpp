#include "posix/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "posix/system_error.hpp"
#include "posix/terminal_mode.hpp"

namespace carryon {
namespace {

// ===== What each signal does ===============================================
enum class Action {
    end,             // hand the terminal back, then end by the same signal
    endUnlessOwn,    // SIGPIPE: the run's own write to a closed pipe fails
                     // with EPIPE and ends the run as the end of output;
                     // sent by another process, it ends the run as SIGTERM
    stop,            // record: the main loop hands back and stops
    resume,          // record, and cancel a stop not yet carried out
    resize,          // record: the main loop draws everything afresh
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
// tcsetattr into a loop). The real-time signals all end the run.
constexpr SignalRule signalTable[] = {
    // sent by people and by the system
    {SIGHUP, Action::end}, {SIGINT, Action::end}, {SIGQUIT, Action::end},
    {SIGTERM, Action::end}, {SIGUSR1, Action::end}, {SIGUSR2, Action::end},
    {SIGALRM, Action::end}, {SIGVTALRM, Action::end}, {SIGPROF, Action::end},
    {SIGXCPU, Action::end}, {SIGXFSZ, Action::end}, {SIGIO, Action::end},
#ifdef SIGPWR
    {SIGPWR, Action::end},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Action::end},
#endif
    // crashes, and the same signals sent from outside
    {SIGSEGV, Action::end}, {SIGBUS, Action::end}, {SIGFPE, Action::end},
    {SIGILL, Action::end}, {SIGABRT, Action::end}, {SIGTRAP, Action::end},
    {SIGSYS, Action::end},
    {SIGPIPE, Action::endUnlessOwn},
    // job control and the window
    {SIGTSTP, Action::stop}, {SIGCONT, Action::resume}, {SIGWINCH, Action::resize},
};

// ===== What the handlers share with the main loop ==========================
std::atomic<bool> stopRequested{false};
std::atomic<bool> continuedFlag{false};
std::atomic<bool> resizedFlag{false};
std::atomic<int> wakeWrite{-1};

void wake() noexcept {
    const char byte = 0;
    // A full pipe already wakes the loop: the flags carry what happened.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite.load(), &byte, 1);
}

// Runs with every signal blocked, so the raised one is delivered, with its
// default action, as the handler returns.
extern "C" void onEnding(int number) {
    handTerminalBack();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    ::raise(number);
}

extern "C" void onPipe(int number, siginfo_t* info, void*) {
    // The kernel's SIGPIPE for a failed write names the writer itself.
    if (info && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
    onEnding(number);
}

extern "C" void onRecorded(int number) {
    const int savedErrno = errno;
    if (number == SIGTSTP) stopRequested = true;
    if (number == SIGCONT) {
        stopRequested = false;
        continuedFlag = true;
    }
    if (number == SIGWINCH) resizedFlag = true;
    wake();
    errno = savedErrno;
}

struct sigaction actionFor(Action action) {
    struct sigaction handler {};
    sigemptyset(&handler.sa_mask);
    switch (action) {
    case Action::end:
        sigfillset(&handler.sa_mask);
        handler.sa_handler = onEnding;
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

// A crash from a stack overflow still runs its handler, on a stack of its own.
alignas(16) char alternateStack[64 * 1024];
stack_t previousStack{};
bool alternateStackSet = false;

std::vector<std::pair<int, struct sigaction>> previousActions;

// A signal ignored by whoever started the run (nohup, a shell's background
// job) stays ignored, as that caller asked. SIGPIPE is the exception: many
// launchers (Python's among them) pass it on ignored only because they
// ignore it themselves, and the run's own writes never need it ignored,
// since its handler lets them fail with EPIPE.
void install(int number, Action action) {
    struct sigaction previous {};
    if (::sigaction(number, nullptr, &previous) != 0) throw systemError("sigaction");
    const bool ignored = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN;
    if (ignored && action != Action::endUnlessOwn) return;
    const struct sigaction handler = actionFor(action);
    if (::sigaction(number, &handler, nullptr) != 0) throw systemError("sigaction");
    previousActions.emplace_back(number, previous);
}

void restorePrevious() noexcept {
    for (auto it = previousActions.rbegin(); it != previousActions.rend(); ++it)
        ::sigaction(it->first, &it->second, nullptr);
    previousActions.clear();
}

std::atomic<bool> signalsHeld{false};

} // namespace

Signals::Signals() : sole_(signalsHeld, "Signals") {
    int wakePipe[2];
    if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) throw systemError("pipe");
    wakeRead_ = wakePipe[0];
    wakeWrite = wakePipe[1];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (::sigaltstack(&stack, &previousStack) != 0) {
        release();
        throw systemError("sigaltstack");
    }
    alternateStackSet = true;
    try {
        for (const SignalRule& rule : signalTable) install(rule.number, rule.action);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) install(number, Action::end);
    } catch (...) {
        release();
        throw;
    }
}

Signals::~Signals() { release(); }

void Signals::release() noexcept {
    restorePrevious();
    if (alternateStackSet) ::sigaltstack(&previousStack, nullptr);
    alternateStackSet = false;
    const int write = wakeWrite.exchange(-1);
    if (write >= 0) ::close(write);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    wakeRead_ = -1;
}

PendingSignals Signals::take() {
    char drop[64];
    while (::read(wakeRead_, drop, sizeof drop) > 0) {
    }
    return {stopRequested.load(), continuedFlag.exchange(false), resizedFlag.exchange(false)};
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
    struct sigaction fallback {}, own {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGTSTP, &fallback, &own);
    ::raise(SIGTSTP);
    if (!stopRequested.exchange(false)) {
        const timespec now{};
        ::sigtimedwait(&stop, nullptr, &now);
    }
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &own, nullptr);
}

} // namespace carryon
