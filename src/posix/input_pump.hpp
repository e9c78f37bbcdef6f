#pragma once
// The keyboard of the run: bytes from standard input through the key
// decoder. Every wait is one poll() on the input and the signals' wake
// pipe; the end of input (end of file, a terminal gone, a read error) is
// found in one place, after which no wait blocks.

#include <cstdint>
#include <functional>

#include "console/keyboard.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {

// Milliseconds of a monotonic clock: the key decoder's time.
using MonotonicClock = std::function<std::int64_t()>;

// Milliseconds of the system's monotonic clock.
std::int64_t monotonicMillis();

class InputPump final : public Keyboard {
public:
    // `onWake` is called from the blocking waits (awaitKey, pause) when the
    // wake pipe `wakeFd` is readable; it empties the pipe and acts.
    // Every read of the input throws TerminalError when it fails for another
    // reason than its end or a terminal that went away. Every time (of the
    // escape sequences' waits, of the replies owed) is read from `clock`.
    // When the input is the controlling terminal and it goes away, the run
    // ends by SIGHUP, as the hang-up's own signal would end it: the reads
    // fail before the kernel (or the shell, passing it on) sends it.
    InputPump(int inputFd, DecoderSettings keys, int wakeFd, std::function<void()> onWake,
              MonotonicClock clock = monotonicMillis);

    KeyText pollKey() override;
    bool keyWaiting() override;
    void discardKeys() override;
    void awaitKey() override;  // throws EndOfRun once input has ended
    void pause(int milliseconds) override;

    // What the terminal has answered so far to the queries sent at start.
    const TerminalReplies& replies() const { return decoder_.replies(); }
    // The answers to the queries just sent are owed for `milliseconds`
    // from now: a terminal that has not answered by then never will.
    void expectReplies(int milliseconds);
    // Whether answers are still owed now (KeyDecoder::repliesOwed).
    bool repliesOwed();
    // `act` is called after each read that changed replies().
    void onReplies(std::function<void()> act);
    // Before the run hands the keyboard back: where answers are still owed
    // (the device attributes, which come last, have not come) and their time
    // has not run out, reads the input until they come or it runs out, then
    // discards whatever else the input holds, so that none of it reaches
    // the next reader of the terminal. Keys read meanwhile are dropped;
    // signals wait. Returns at once where nothing is owed any more.
    void collectOwedReplies();

private:
    enum class Watch { keys, signals, keysAndSignals };
    // One poll of up to `timeout` ms (-1: as long as it takes) on what is
    // watched, then one read of the input or one act on the signals, for
    // what is ready. Whether anything was.
    bool waitOnce(int timeout, Watch watch);
    void readInput();
    void endInput();
    // The input went away: a read gave nothing or EIO, or poll POLLHUP.
    void hangUp();
    // Expired partial sequences become keys; then whether a key is waiting,
    // reading what the input already holds when none is.
    bool keyReady();
    // Milliseconds from now to `until`, within what poll() takes.
    int timeoutTo(std::int64_t until) const;

    int inputFd_;
    int wakeFd_;
    std::function<void()> onWake_;
    MonotonicClock clock_;
    KeyDecoder decoder_;
    // The input is the run's controlling terminal, as it was at the start.
    bool controllingTerminal_;
    bool inputEnded_ = false;
    std::int64_t repliesOwedUntil_ = 0;
    std::function<void()> onReplies_;
};

} // namespace carryon
