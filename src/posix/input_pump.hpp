#pragma once
// The keyboard of the run: bytes from standard input through the key
// decoder. Every wait is one poll() on the input and the signals' wake
// pipe; the end of input (end of file, a terminal gone, a read error) is
// found in one place, after which no wait blocks.
//
// What it reads is the player's, and so is what it leaves: a terminal's
// input goes on to the shell after the run. Where the key awaited may end
// the run (ReadAhead::toTheKey) it reads one byte at a time, no further
// than that key; typing at the answer line is read in bulk. The answers
// the terminal owes come before the keys typed after them, so that at the
// end reading stops at the last one. Nothing is ever flushed.

#include <cstdint>
#include <functional>
#include <utility>

#include "console/keyboard.hpp"
#include "posix/system_clock.hpp"
#include "terminal/key_decoder.hpp"

namespace carryon {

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

    // What the keyboard needs before its first key but the start need not
    // wait for (the decoder's settings, the handlers of the signals that
    // can wait): `ready` runs once, before the first byte read is decoded
    // and before the first wait that may block.
    void readyBeforeUse(std::function<void()> ready) { ready_ = std::move(ready); }
    // The decoder's settings in place of those it was made with, before
    // the first byte is decoded; the answers already owed stay owed.
    void setKeys(DecoderSettings keys);
    // The wake pipe, where there was none yet (-1) when this was made.
    void setWakeFd(int wakeFd) { wakeFd_ = wakeFd; }

    KeyText pollKey() override;
    bool keyWaiting() override;
    void discardKeys() override;
    void awaitKey() override;  // throws EndOfRun once input has ended
    void pause(int milliseconds) override;
    void setReadAhead(ReadAhead readAhead) override { readAhead_ = readAhead; }

    // The latest look at the input found nothing more in it: everything
    // typed before that look has been read. Only a wait looks again (a poll
    // answers from what that look found, without asking the system).
    bool inputFoundEmpty() const { return inputEmpty_; }
    // The input is the run's controlling terminal, as it was at the start.
    bool inputControlsRun() const { return controllingTerminal_; }

    // What the terminal has answered so far to the queries sent.
    const TerminalReplies& replies() const { return decoder_.replies(); }
    // The answers to the queries just sent are owed for `milliseconds`
    // from now: a terminal that has not answered by then never will.
    void expectReplies(int milliseconds);
    // Whether answers are still owed: the decoder has not had the last of
    // them, their time has not run out, and the input has not ended.
    bool repliesOwed();
    // `act` is called after each read that changed replies().
    void onReplies(std::function<void()> act);

    enum class KeysMeanwhile { keep, drop };
    // Where answers are still owed, reads the input one byte at a time
    // until the last of them has come or their time has run out, and not a
    // byte further: what follows it stays for the next reader of the
    // terminal. The keys read meanwhile (typed before the answers came) are
    // kept, or dropped as they come, when the run is over. Signals wait.
    // Returns at once where nothing is owed.
    void collectOwedReplies(KeysMeanwhile keys = KeysMeanwhile::drop);

private:
    enum class Watch { keys, signals, keysAndSignals };
    // One poll of up to `timeout` ms (-1: as long as it takes) on what is
    // watched, then one read of the input or one act on the signals, for
    // what is ready. Whether anything was.
    bool waitOnce(int timeout, Watch watch);
    void beReady();
    void readInput();
    void endInput();
    // The input went away: a read gave nothing or EIO, or poll POLLHUP.
    void hangUp();
    // Expired partial sequences become keys; then whether a key is waiting,
    // reading what the input holds when none is and the latest look did
    // not find it empty.
    bool keyReady();
    // Expired partial sequences become keys.
    void expire();
    // Milliseconds from now to `until`, within what poll() takes.
    int timeoutTo(std::int64_t until) const;

    int inputFd_;
    int wakeFd_;
    std::function<void()> onWake_;
    std::function<void()> ready_;
    MonotonicClock clock_;
    KeyDecoder decoder_;
    bool controllingTerminal_;
    bool inputEnded_ = false;
    bool inputEmpty_ = false;
    ReadAhead readAhead_ = ReadAhead::bulk;
    std::int64_t repliesAskedAt_ = 0;
    std::int64_t repliesOwedUntil_ = 0;  // 0: none were asked for
    std::function<void()> onReplies_;
};

}  // namespace carryon
