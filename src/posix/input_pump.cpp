#include "posix/input_pump.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "posix/system_error.hpp"

namespace carryon {

std::int64_t monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

InputPump::InputPump(int inputFd, DecoderSettings keys, int wakeFd, std::function<void()> onWake)
    : inputFd_(inputFd), wakeFd_(wakeFd), onWake_(std::move(onWake)), decoder_(std::move(keys)) {}

bool InputPump::pump(int timeout, bool keys, bool signals) {
    pollfd fds[2];
    nfds_t count = 0;
    const bool watchInput = keys && !inputEnded_;
    if (watchInput) fds[count++] = {inputFd_, POLLIN, 0};
    if (signals) fds[count++] = {wakeFd_, POLLIN, 0};
    if (count == 0) return false;
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
        if (errno == EINTR) return false;
        throw systemError("poll");
    }
    if (watchInput) {
        if (fds[0].revents & POLLIN)
            readInput();
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            endInput();
    }
    if (signals && (fds[count - 1].revents & POLLIN)) onWake_();
    return ready > 0;
}

void InputPump::readInput() {
    char buffer[4096];
    const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n > 0)
        decoder_.feed({buffer, static_cast<std::size_t>(n)}, monotonicMillis());
    else if (n == 0 || errno == EIO)
        endInput();  // end of file, or a terminal that went away
    else if (errno != EINTR && errno != EAGAIN)
        throw systemError("standard input");  // a directory, a device that failed
}

void InputPump::endInput() {
    inputEnded_ = true;
    decoder_.flush();
}

bool InputPump::keyReady() {
    decoder_.expire(monotonicMillis());
    if (!decoder_.hasKey()) pump(0, true, false);
    return decoder_.hasKey();
}

KeyText InputPump::pollKey() {
    keyReady();
    return decoder_.takeKey();
}

bool InputPump::keyWaiting() { return keyReady(); }

void InputPump::discardKeys() {
    // Bounded, so that a never-ending stream of input cannot hold the run.
    for (int reads = 0; reads < 64 && !inputEnded_ && pump(0, true, false); ++reads) {
    }
    decoder_.clear();
}

// The only timeout is that of a partial escape sequence.
void InputPump::awaitKey() {
    while (true) {
        const std::int64_t now = monotonicMillis();
        decoder_.expire(now);
        if (decoder_.hasKey()) return;
        if (inputEnded_) throw EndOfRun{};
        int timeout = -1;
        if (auto due = decoder_.deadline())
            timeout = static_cast<int>(std::clamp<std::int64_t>(*due - now, 0, 60'000));
        pump(timeout, true, true);
    }
}

void InputPump::awaitReplies(int milliseconds) {
    const std::int64_t until = monotonicMillis() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0 && !inputEnded_ && !replies().deviceAttributes;
         left = until - monotonicMillis())
        pump(static_cast<int>(left), true, false);
}

// Keys typed meanwhile stay in the input, unread, for the next poll.
void InputPump::pause(int milliseconds) {
    const std::int64_t until = monotonicMillis() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0; left = until - monotonicMillis())
        pump(static_cast<int>(left), false, true);
}

} // namespace carryon
