#pragma once
// Pipes and pseudo-terminals for the adapter's tests: the ends the code
// under test is given, and the other ends the test reads and writes.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace carryon::test {

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// All of `bytes`, or a failed check.
inline void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(n, 0) << "write: " << std::strerror(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// What can be read from `fd` without waiting longer than `quiet` ms for
// more; "" once the other side is gone.
inline std::string readAvailable(int fd, int quiet = 50) {
    std::string got;
    char buffer[65536];
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, quiet) > 0 && (ready.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

struct Pipe {
    Fd read, write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        read = Fd(fds[0]);
        write = Fd(fds[1]);
    }
};

// A pseudo-terminal of 80 x 25, in the cooked mode a shell leaves.
struct Pty {
    Fd master, slave;
    termios cooked{};
    Pty() {
        int m = -1, s = -1;
        winsize size{25, 80, 0, 0};
        if (::openpty(&m, &s, nullptr, nullptr, &size) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        master = Fd(m);
        slave = Fd(s);
        ::tcgetattr(slave.get(), &cooked);
    }
    termios settings() const {
        termios now{};
        ::tcgetattr(slave.get(), &now);
        return now;
    }
};

inline bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag &&
           std::string_view(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string_view(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

}  // namespace carryon::test
