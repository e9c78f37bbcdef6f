#include "posix/signals.hpp"

#include <poll.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "posix/terminal_mode.hpp"
#include "support/descriptors.hpp"

namespace carryon {
namespace {

using namespace test;  // pipes and ptys

bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

struct sigaction actionOf(int number) {
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now;
}

TEST(Signals, RecordedSignalsWakeTheLoopAndAreTakenOnce) {
    Signals signals;
    EXPECT_FALSE(readable(signals.wakeFd()));
    ::raise(SIGWINCH);
    EXPECT_TRUE(readable(signals.wakeFd()));
    PendingSignals pending = signals.take();
    EXPECT_TRUE(pending.resized);
    EXPECT_FALSE(readable(signals.wakeFd()));
    EXPECT_FALSE(signals.take().resized);

    ::raise(SIGTSTP);
    EXPECT_TRUE(signals.take().stop);
    ::raise(SIGCONT);  // cancels the stop not yet carried out
    pending = signals.take();
    EXPECT_FALSE(pending.stop);
    EXPECT_TRUE(pending.continued);
}

TEST(Signals, TheRunsOwnWriteToAClosedPipeFailsAndDoesNotEndIt) {
    Signals signals;
    Pipe pipe;
    pipe.read.reset();
    EXPECT_EQ(::write(pipe.write.get(), "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(Signals, ThePreviousActionsComeBackAndAnIgnoredHangUpStaysIgnored) {
    struct sigaction ignore {
    }, previousHangUp{}, previousUser{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &previousHangUp);
    ::sigaction(SIGUSR1, nullptr, &previousUser);
    {
        Signals signals;
        EXPECT_EQ(actionOf(SIGHUP).sa_handler, SIG_IGN);
        EXPECT_NE(actionOf(SIGUSR1).sa_handler, previousUser.sa_handler);
    }
    EXPECT_EQ(actionOf(SIGUSR1).sa_handler, previousUser.sa_handler);
    ::sigaction(SIGHUP, &previousHangUp, nullptr);
}

bool blocked(int number) {
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, number) == 1;
}

TEST(Signals, HandlersHeldBackWaitBlockedAndActOnWhatCameMeanwhile) {
    {
        Signals signals(Signals::Install::faultsFirst);
        for (int number : {SIGWINCH, SIGTERM, SIGTSTP, SIGRTMAX}) EXPECT_TRUE(blocked(number)) << number;
        for (int number : {SIGSEGV, SIGTTOU, SIGCHLD}) EXPECT_FALSE(blocked(number)) << number;
        ::raise(SIGWINCH);
        EXPECT_FALSE(readable(signals.wakeFd()));
        signals.installRest();
        EXPECT_FALSE(blocked(SIGTERM));
        EXPECT_TRUE(signals.take().resized);
        signals.installRest();  // once only
    }
    {
        Signals signals(Signals::Install::faultsFirst);
        ::raise(SIGWINCH);
    }  // delivered with the action of before, which ignores it
    EXPECT_FALSE(blocked(SIGWINCH));
    EXPECT_EQ(actionOf(SIGWINCH).sa_handler, SIG_DFL);
}

TEST(Signals, AreOnePerProcess) {
    Signals signals;
    EXPECT_THROW(Signals(), std::logic_error);
    ::raise(SIGWINCH);
    EXPECT_TRUE(signals.take().resized) << "the first one still records";
}

// In a child: the run holds the pty and has drawn; `signal` comes; the
// child must die of it, with the pty handed back.
void endBy(int number, const Pty& pty) {
    Signals signals;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, {.enter = "", .leave = "[leave]"});
    mode.publishRestore("[undo]");
    ::raise(number);
    std::_Exit(0);  // not reached
}

TEST(SignalsDeathTest, AnEndingSignalHandsTheTerminalBackAndEndsByTheSameSignal) {
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGSEGV, SIGRTMIN + 3}) {
        Pty pty;
        EXPECT_EXIT(endBy(number, pty), ::testing::KilledBySignal(number), "") << number;
        EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked)) << number;
        EXPECT_EQ(readAvailable(pty.master.get()), "[undo][leave]") << number;
    }
}

// In a child: the run changed the terminal with only the faults' handlers
// in, and `signal` comes before it has written anything. The rest go in
// after the first frame, where its queries may be owed answers: an ending
// then waits for the main loop, which ends the run by it.
void endWhileTheRestWait(int number, bool answersOwed, const Pty& pty) {
    Signals signals(Signals::Install::faultsFirst);
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, {.enter = "", .leave = "[leave]"});
    mode.publishRestore("[undo]");
    ::raise(number);
    TerminalMode::write(pty.slave.get(), "[frame]");
    {
        const EndingsHeld held(answersOwed);
        signals.installRest();
    }
    TerminalMode::write(pty.slave.get(), "[answers]");
    if (signals.take().ending == number) Signals::endBy(number);
    std::_Exit(0);  // not reached
}

TEST(SignalsDeathTest, ASignalBeforeTheRestOfTheHandlersIsActedOnOnceTheyAreIn) {
    struct Case {
        int number;
        bool answersOwed;
        const char* output;
    };
    for (const Case& c :
        {Case{SIGTERM, false, "[frame][undo][leave]"}, Case{SIGRTMIN + 1, false, "[frame][undo][leave]"},
            Case{SIGTERM, true, "[frame][answers][undo][leave]"}, Case{SIGSEGV, true, "[undo][leave]"}}) {
        Pty pty;
        EXPECT_EXIT(
            endWhileTheRestWait(c.number, c.answersOwed, pty), ::testing::KilledBySignal(c.number), "")
            << c.number;
        EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked)) << c.number;
        EXPECT_EQ(readAvailable(pty.master.get()), c.output) << c.number;
    }
}

// In a child: while endings are held (the terminal owes answers), a first
// ending signal is only recorded, for the main loop to end the run by; a
// second one ends it at once. Crashes are never held.
void endWhileHeld(int first, int second, const Pty& pty) {
    Signals signals;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, {.enter = "", .leave = "[leave]"});
    mode.publishRestore("[undo]");
    const EndingsHeld held(true);
    ::raise(first);
    if (signals.take().ending != first) std::_Exit(3);
    if (second == 0) Signals::endBy(first);  // the main loop's way
    ::raise(second);
    std::_Exit(0);  // not reached
}

TEST(SignalsDeathTest, AnEndingSignalWhileEndingsAreHeldWaitsForTheMainLoop) {
    struct Case {
        int first, second, endsBy;
    };
    for (const Case& c :
        {Case{SIGTERM, 0, SIGTERM}, Case{SIGHUP, SIGUSR1, SIGUSR1}, Case{SIGRTMIN, SIGTERM, SIGTERM}}) {
        Pty pty;
        EXPECT_EXIT(endWhileHeld(c.first, c.second, pty), ::testing::KilledBySignal(c.endsBy), "") << c.first;
        EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked)) << c.first;
        EXPECT_EQ(readAvailable(pty.master.get()), "[undo][leave]") << c.first;
    }
    const auto crashWhileHeld = [] {
        Signals signals;
        const EndingsHeld held(true);
        ::raise(SIGSEGV);
        std::_Exit(0);  // not reached
    };
    EXPECT_EXIT(crashWhileHeld(), ::testing::KilledBySignal(SIGSEGV), "");
}

// In a child: the run's frame blocks in write() on a pty nobody reads when
// SIGALRM comes.
void endInBlockedWrite(const Pty& pty) {
    Signals signals;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, {.enter = "", .leave = "[leave]"});
    mode.publishRestore("[undo]");
    const itimerval soon{{0, 0}, {0, 100'000}};
    ::setitimer(ITIMER_REAL, &soon, nullptr);
    TerminalMode::write(pty.slave.get(), std::string(1 << 20, 'f'));
    std::_Exit(0);  // not reached: the output never takes it all
}

TEST(SignalsDeathTest, ASignalInABlockedWriteHandsBackAndTheFrameWritesNoMore) {
    Pty pty;
    EXPECT_EXIT(endInBlockedWrite(pty), ::testing::KilledBySignal(SIGALRM), "");
    EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked));
    const std::string read = readAvailable(pty.master.get());
    ASSERT_NE(read.find('\x18'), std::string::npos) << "no hand-back";
    EXPECT_EQ(read.substr(read.rfind('\x18')), "\x18[undo][leave]");
}

}  // namespace
}  // namespace carryon
