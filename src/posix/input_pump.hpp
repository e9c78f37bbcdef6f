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

class InputPump final : public Keyboard {
public:
    // `onWake` is called from the blocking waits (awaitKey, pause) when the
    // wake pipe `wakeFd` is readable; it empties the pipe and acts.
    // Every read of the input throws TerminalError when it fails for another
    // reason than its end or a terminal that went away.
    InputPump(int inputFd, DecoderSettings keys, int wakeFd, std::function<void()> onWake);

    KeyText pollKey() override;
    bool keyWaiting() override;
    void discardKeys() override;
    void awaitKey() override;  // throws EndOfRun once input has ended
    void pause(int milliseconds) override;

    // What the terminal has answered so far to the queries sent at start.
    const TerminalReplies& replies() const { return decoder_.replies(); }
    // Reads the input for at most `milliseconds`, until those answers are
    // complete (the device attributes have come). Signals wait.
    void awaitReplies(int milliseconds);

private:
    // One wait of up to `timeout` ms (-1: as long as it takes) on what is
    // asked for; reads or acts on what came. Whether anything was ready.
    bool pump(int timeout, bool keys, bool signals);
    void readInput();
    void endInput();
    // Expired partial sequences become keys; then whether a key is waiting,
    // reading what the input already holds when none is.
    bool keyReady();

    int inputFd_;
    int wakeFd_;
    std::function<void()> onWake_;
    KeyDecoder decoder_;
    bool inputEnded_ = false;
};

// Milliseconds of the monotonic clock, the key decoder's time.
std::int64_t monotonicMillis();

} // namespace carryon
