#include "posix/input_pump.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "posix/hang_up.hpp"
#include "posix/signals.hpp"
#include "posix/system_error.hpp"

namespace carryon {

InputPump::InputPump(
    int inputFd, DecoderSettings keys, int wakeFd, std::function<void()> onWake, MonotonicClock clock)
    : inputFd_(inputFd), wakeFd_(wakeFd), onWake_(std::move(onWake)), clock_(std::move(clock)),
      decoder_(std::move(keys)), controllingTerminal_(controlsRun(inputFd)) {}

void InputPump::beReady() {
    if (ready_) std::exchange(ready_, nullptr)();
}

// A look that finds nothing waiting needs nothing to be ready.
bool InputPump::waitOnce(int timeout, Watch watch) {
    if (timeout != 0) beReady();
    pollfd fds[2];
    nfds_t count = 0;
    const bool watchInput = watch != Watch::signals && !inputEnded_;
    const bool watchSignals = watch != Watch::keys;
    if (watchInput) fds[count++] = {.fd = inputFd_, .events = POLLIN, .revents = 0};
    if (watchSignals) fds[count++] = {.fd = wakeFd_, .events = POLLIN, .revents = 0};
    if (count == 0) return false;
    int ready = 0;
    {
        const EndingsHeld held(timeout != 0 && repliesOwed());
        ready = ::poll(fds, count, timeout);
    }
    if (ready < 0) {
        if (errno == EINTR) return false;
        throw systemError("poll");
    }
    if (watchInput) {
        inputEmpty_ = fds[0].revents == 0;
        if (!inputEmpty_) beReady();
        if (fds[0].revents & POLLIN)
            readInput();
        else if (fds[0].revents & POLLHUP)
            hangUp();
        else if (fds[0].revents & (POLLERR | POLLNVAL))
            endInput();
    }
    if (watchSignals && (fds[count - 1].revents & POLLIN)) onWake_();
    return ready > 0;
}

// One byte where the key awaited may end the run: what follows it is not
// the run's to take. A read that takes less than it could has taken all
// there was.
void InputPump::readInput() {
    char buffer[4096];
    const std::size_t most = readAhead_ == ReadAhead::bulk ? sizeof buffer : 1;
    const ssize_t n = ::read(inputFd_, buffer, most);
    if (n > 0) {
        inputEmpty_ = most > 1 && static_cast<std::size_t>(n) < most;
        const std::size_t taken = decoder_.repliesTaken();
        decoder_.feed({buffer, static_cast<std::size_t>(n)}, clock_());
        if (onReplies_ && decoder_.repliesTaken() != taken) onReplies_();
    } else if (n == 0 || errno == EIO) {
        hangUp();  // end of file, or a terminal that went away: a raw
                   // terminal reads nothing only once it has hung up
    } else if (errno != EINTR && errno != EAGAIN) {
        throw systemError("standard input");  // a directory, a device that failed
    }
}

// Only the controlling terminal's hang-up is a SIGHUP; where it is ignored
// (nohup) the raise does nothing, and the run ends as at the end of its
// input, as a file's end or another terminal's ends it.
void InputPump::hangUp() {
    endInput();
    if (controllingTerminal_) raiseHangUp();
}

void InputPump::endInput() {
    inputEnded_ = true;
    decoder_.flush();
}

// The clock is read only where its time can change the decoder.
void InputPump::expire() {
    if (decoder_.timed()) decoder_.expire(clock_());
}

int InputPump::timeoutTo(std::int64_t until) const {
    return static_cast<int>(std::clamp<std::int64_t>(until - clock_(), 0, 60'000));
}

bool InputPump::keyReady() {
    expire();
    if (!decoder_.hasKey() && !inputEmpty_) waitOnce(0, Watch::keys);
    return decoder_.hasKey();
}

KeyText InputPump::pollKey() {
    keyReady();
    return decoder_.takeKey();
}

bool InputPump::keyWaiting() { return keyReady(); }

void InputPump::discardKeys() {
    const ReadAhead before = std::exchange(readAhead_, ReadAhead::bulk);
    // Bounded, so that a never-ending stream of input cannot hold the run.
    for (int reads = 0; reads < 64 && !inputEnded_ && waitOnce(0, Watch::keys); ++reads) {}
    readAhead_ = before;
    decoder_.clear();
}

// The only timeout is that of a partial escape sequence.
void InputPump::awaitKey() {
    while (true) {
        expire();
        if (decoder_.hasKey()) return;
        if (inputEnded_) throw EndOfRun{};
        const auto due = decoder_.deadline();
        waitOnce(due ? timeoutTo(*due) : -1, Watch::keysAndSignals);
    }
}

void InputPump::setKeys(DecoderSettings keys) {
    decoder_ = KeyDecoder(std::move(keys));
    if (repliesOwedUntil_ != 0) decoder_.expectReplies(repliesAskedAt_, repliesOwedUntil_);
}

void InputPump::expectReplies(int milliseconds) {
    repliesAskedAt_ = clock_();
    repliesOwedUntil_ = repliesAskedAt_ + milliseconds;
    decoder_.expectReplies(repliesAskedAt_, repliesOwedUntil_);
}

void InputPump::onReplies(std::function<void()> act) { onReplies_ = std::move(act); }

bool InputPump::repliesOwed() {
    expire();
    return repliesOwedUntil_ != 0 && !inputEnded_ && decoder_.repliesOwed() && clock_() < repliesOwedUntil_;
}

void InputPump::collectOwedReplies(KeysMeanwhile keys) {
    const ReadAhead before = std::exchange(readAhead_, ReadAhead::toTheKey);
    while (repliesOwed()) {
        waitOnce(timeoutTo(repliesOwedUntil_), Watch::keys);
        // Bounded however much comes meanwhile.
        while (keys == KeysMeanwhile::drop && decoder_.hasKey()) decoder_.takeKey();
    }
    readAhead_ = before;
}

// Keys typed meanwhile stay in the input, unread, for the next poll.
void InputPump::pause(int milliseconds) {
    inputEmpty_ = false;  // it is not looked at meanwhile
    const std::int64_t until = clock_() + milliseconds;
    for (std::int64_t now = clock_(); now < until; now = clock_()) waitOnce(timeoutTo(until), Watch::signals);
}

}  // namespace carryon
