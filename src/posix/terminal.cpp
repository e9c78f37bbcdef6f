#include "posix/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "terminal/key_decoder.hpp"
#include "terminal/renderer.hpp"
#include "terminal/transcript.hpp"

namespace carryon {
namespace {

// ===== The hand-back, reachable from signal handlers ======================
// Plain data prepared by the main loop; a handler only reads it and calls
// write() and tcsetattr(), which are async-signal-safe.

struct SavedSettings {
    int fd = -1;
    termios settings{};
};

struct HandBack {
    SavedSettings saved[2];
    int savedCount = 0;
    // The bytes that reset the terminal's display state, double-buffered so
    // that a handler never sees one half-written.
    char bytes[2][128]{};
    std::size_t length[2]{};
    std::atomic<int> active{0};
    int outputFd = -1;  // no terminal output: nothing to write
    std::atomic<bool> done{true};
    int wakeFd = -1;    // the write end of the wake pipe
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

HandBack handBack;

// Hands the terminal back as it was; does nothing when it already is.
void handTerminalBack() noexcept {
    if (handBack.done.exchange(true)) return;
    const int i = handBack.active.load();
    if (handBack.outputFd >= 0 && handBack.length[i] > 0) {
        const char* p = handBack.bytes[i];
        std::size_t left = handBack.length[i];
        while (left > 0) {
            const ssize_t n = ::write(handBack.outputFd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    for (int k = 0; k < handBack.savedCount; ++k)
        ::tcsetattr(handBack.saved[k].fd, TCSANOW, &handBack.saved[k].settings);
}

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crashes: hand back, then die of
// the same signal (the handler was reset to the default on entry).
extern "C" void onEndingSignal(int signal) {
    const int savedErrno = errno;
    handTerminalBack();
    errno = savedErrno;
    ::raise(signal);
}

// SIGTSTP, SIGCONT, SIGWINCH: record; the main loop acts.
extern "C" void onRecordedSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(handBack.wakeFd, &byte, 1);
    errno = savedErrno;
}

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int recordedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::int64_t monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

termios rawMode(termios settings) {
    settings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~tcflag_t(OPOST);
    settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

bool sameDevice(int a, int b) {
    struct stat sa {}, sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool utf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Which cursor shape sequences the terminal understands, by its TERM.
CursorShapes cursorShapesFor(std::string_view term) {
    if (term.starts_with("linux")) return CursorShapes::linuxConsole;
    // GNU screen lacks them; tmux (which may also call itself screen) has them.
    if (term.starts_with("screen") && !std::getenv("TMUX")) return CursorShapes::none;
    return CursorShapes::xterm;
}

} // namespace

// ===== The terminal for one run ==========================================

struct Terminal::Impl final : Keyboard, Display {
    static constexpr int inputFd = STDIN_FILENO;
    static constexpr int outputFd = STDOUT_FILENO;

    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    int columns = 80, rows = 25;
    KeyDecoder decoder;
    bool inputEnded = false;
    std::optional<Renderer> renderer;
    std::optional<Transcript> transcript;
    const ConsoleState* lastScreen = nullptr;
    int wakeRead = -1;
    struct sigaction previous[std::size(endingSignals) + std::size(recordedSignals) + 1]{};
    std::string out;

    Impl();
    ~Impl() override;

    // Keyboard
    KeyText pollKey() override;
    bool keyWaiting() override;
    void discardKeys() override;
    void awaitKey() override;
    void pause(int milliseconds) override;
    // Display
    void present(const ConsoleState& screen) override;

    std::optional<winsize> terminalSize() const;
    void readSize();
    void saveSettings();
    void enterRawMode();
    void installHandlers();
    void restoreHandlers();
    void readInput();
    void readIfWaiting();
    void endInput();
    void handleSignals();
    void suspend();
    void resume();
    void repaint();
    void writeOut(std::string_view data);
    void prepareHandBack();
    void finish(const ConsoleState& screen);
};

Terminal::Impl::Impl() {
    inputIsTerminal = ::isatty(inputFd) == 1;
    const char* term = std::getenv("TERM");
    const std::string_view termName = term ? term : "";
    outputIsTerminal = ::isatty(outputFd) == 1 && !termName.empty() && termName != "dumb";
    const bool utf8 = utf8Locale();
    if (outputIsTerminal) readSize();
    if (inputIsTerminal || outputIsTerminal) saveSettings();

    DecoderSettings keys;
    keys.utf8 = utf8;
    if (inputIsTerminal && handBack.saved[0].settings.c_cc[VERASE] != _POSIX_VDISABLE)
        keys.erase = handBack.saved[0].settings.c_cc[VERASE];
    decoder = KeyDecoder(keys);
    if (outputIsTerminal)
        renderer.emplace(TerminalTraits{utf8, cursorShapesFor(termName)}, columns, rows);
    else
        transcript.emplace(utf8);

    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) throw TerminalError(systemError("pipe"));
    wakeRead = wake[0];
    handBack.wakeFd = wake[1];
    handBack.outputFd = outputIsTerminal ? outputFd : -1;
    installHandlers();
    enterRawMode();
}

Terminal::Impl::~Impl() {
    handTerminalBack();
    restoreHandlers();
    ::close(wakeRead);
    ::close(handBack.wakeFd);
    handBack.wakeFd = -1;
}

// The terminal's size now, if it reports a usable one.
std::optional<winsize> Terminal::Impl::terminalSize() const {
    winsize size{};
    if (::ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return size;
}

// The screen's size comes from the terminal once; where it reports nothing
// usable, the screen is 80 x 25. A terminal of one row cannot hold the game.
void Terminal::Impl::readSize() {
    const auto size = terminalSize();
    if (!size) return;
    if (size->ws_row == 1) throw TerminalError("the terminal has one row; the game needs at least two");
    columns = size->ws_col;
    rows = size->ws_row;
}

void Terminal::Impl::saveSettings() {
    handBack.savedCount = 0;
    for (int fd : {inputFd, outputFd}) {
        if (::isatty(fd) != 1) continue;
        if (fd == outputFd && inputIsTerminal && sameDevice(inputFd, outputFd)) continue;
        SavedSettings& saved = handBack.saved[handBack.savedCount];
        if (::tcgetattr(fd, &saved.settings) != 0) throw TerminalError(systemError("tcgetattr"));
        saved.fd = fd;
        ++handBack.savedCount;
    }
}

// TCSANOW, never TCSAFLUSH: keys typed before the game began stay queued.
void Terminal::Impl::enterRawMode() {
    for (int k = 0; k < handBack.savedCount; ++k) {
        const SavedSettings& saved = handBack.saved[k];
        termios raw = rawMode(saved.settings);
        if (saved.fd != inputFd) {  // an output-only terminal: just no output processing
            raw = saved.settings;
            raw.c_oflag &= ~tcflag_t(OPOST);
        }
        // A plain transcript ends its rows with a bare line feed: on a
        // terminal (TERM=dumb) the output processing must stay as it was to
        // start each row at column 1.
        if (!renderer) raw.c_oflag = saved.settings.c_oflag;
        if (::tcsetattr(saved.fd, TCSANOW, &raw) != 0) {
            handTerminalBack();
            throw TerminalError(systemError("tcsetattr"));
        }
    }
    handBack.done = false;
}

void Terminal::Impl::installHandlers() {
    std::size_t k = 0;
    auto install = [this, &k](int signal, void (*handler)(int), int flags) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = handler;
        action.sa_flags = flags;
        if (::sigaction(signal, &action, &previous[k++]) != 0)
            throw TerminalError(systemError("sigaction"));
    };
    for (int signal : endingSignals) install(signal, onEndingSignal, SA_RESETHAND);
    for (int signal : recordedSignals) install(signal, onRecordedSignal, SA_RESTART);
    // A closed output is seen as a failed write, and ends the run cleanly.
    install(SIGPIPE, SIG_IGN, 0);
    std::set_terminate([] {
        handTerminalBack();
        std::abort();
    });
    std::atexit(handTerminalBack);
}

void Terminal::Impl::restoreHandlers() {
    std::size_t k = 0;
    for (int signal : endingSignals) ::sigaction(signal, &previous[k++], nullptr);
    for (int signal : recordedSignals) ::sigaction(signal, &previous[k++], nullptr);
    ::sigaction(SIGPIPE, &previous[k], nullptr);
}

// ----- Keyboard ----------------------------------------------------------

void Terminal::Impl::readInput() {
    char buffer[4096];
    const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
    if (n > 0)
        decoder.feed({buffer, static_cast<std::size_t>(n)}, monotonicMillis());
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        endInput();  // the end of a file or pipe, or a terminal that went away (EIO)
}

void Terminal::Impl::endInput() {
    inputEnded = true;
    decoder.flush();
}

void Terminal::Impl::readIfWaiting() {
    if (inputEnded) return;
    pollfd input{inputFd, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return;
    if (input.revents & POLLIN)
        readInput();
    else if (input.revents & (POLLHUP | POLLERR | POLLNVAL))
        endInput();
}

KeyText Terminal::Impl::pollKey() {
    decoder.expire(monotonicMillis());
    if (!decoder.hasKey()) readIfWaiting();
    return decoder.takeKey();
}

bool Terminal::Impl::keyWaiting() {
    decoder.expire(monotonicMillis());
    if (!decoder.hasKey()) readIfWaiting();
    return decoder.hasKey();
}

void Terminal::Impl::discardKeys() {
    // Bounded, so that a never-ending stream of input cannot hold the run.
    for (int reads = 0; reads < 64 && !inputEnded; ++reads) {
        pollfd input{inputFd, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0) break;
        if (input.revents & POLLIN)
            readInput();
        else
            endInput();
    }
    decoder.clear();
}

// Blocks in poll() on the keyboard and the wake pipe; the only timeout is
// that of a partial escape sequence.
void Terminal::Impl::awaitKey() {
    while (true) {
        const std::int64_t now = monotonicMillis();
        decoder.expire(now);
        if (decoder.hasKey()) return;
        if (inputEnded) throw EndOfRun{};
        int timeout = -1;
        if (auto due = decoder.deadline())
            timeout = static_cast<int>(std::clamp<std::int64_t>(*due - now, 0, 60'000));
        pollfd fds[2] = {{inputFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0) {
            if (errno == EINTR) continue;
            throw TerminalError(systemError("poll"));
        }
        if (fds[1].revents & POLLIN) handleSignals();
        if (fds[0].revents & POLLIN)
            readInput();
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            endInput();
    }
}

void Terminal::Impl::pause(int milliseconds) {
    const std::int64_t until = monotonicMillis() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0; left = until - monotonicMillis()) {
        pollfd wake{wakeRead, POLLIN, 0};
        if (::poll(&wake, 1, static_cast<int>(left)) > 0) handleSignals();
    }
}

// ----- Signals the main loop acts on -------------------------------------

void Terminal::Impl::handleSignals() {
    bool stop = false, resized = false, continued = false;
    char signals[64];
    for (ssize_t n; (n = ::read(wakeRead, signals, sizeof signals)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            stop |= signals[i] == SIGTSTP;
            continued |= signals[i] == SIGCONT;
            resized |= signals[i] == SIGWINCH;
        }
    }
    if (stop)
        suspend();
    else if (continued)
        resume();
    else if (resized)
        repaint();
}

// A SIGTSTP from outside: hand the terminal back, stop, and on SIGCONT take
// it again and repaint the whole screen from the model.
void Terminal::Impl::suspend() {
    handTerminalBack();
    struct sigaction action {}, own {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &action, &own);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &own, nullptr);
    char drop[64];
    while (::read(wakeRead, drop, sizeof drop) > 0) {
    }
    resume();
}

void Terminal::Impl::resume() {
    // Settings handed back may have been changed meanwhile (stty while
    // stopped): those are what the terminal gets back at the end.
    if (handBack.done) saveSettings();
    enterRawMode();
    repaint();
}

void Terminal::Impl::repaint() {
    if (!renderer) return;
    // The screen keeps its size; rows and columns beyond the terminal's
    // are simply not shown.
    const auto size = terminalSize();
    renderer->invalidate(size ? size->ws_col : columns, size ? size->ws_row : rows);
    if (lastScreen) present(*lastScreen);
}

// ----- Display -----------------------------------------------------------

void Terminal::Impl::present(const ConsoleState& screen) {
    lastScreen = &screen;
    out.clear();
    if (renderer) {
        renderer->frame(screen, out);
        prepareHandBack();
    } else {
        transcript->take(out);
    }
    writeOut(out);
}

void Terminal::Impl::prepareHandBack() {
    const std::string bytes = renderer->restoreSequence();
    const int next = 1 - handBack.active.load();
    const std::size_t length = std::min(bytes.size(), sizeof handBack.bytes[next]);
    std::memcpy(handBack.bytes[next], bytes.data(), length);
    handBack.length[next] = length;
    handBack.active = next;
}

// A failed write means the output is gone (a closed pipe, a lost terminal):
// the run ends.
void Terminal::Impl::writeOut(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(outputFd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd output{outputFd, POLLOUT, 0};
            ::poll(&output, 1, 1000);
        } else {
            throw EndOfRun{};
        }
    }
}

void Terminal::Impl::finish(const ConsoleState& screen) {
    out.clear();
    if (renderer) {
        renderer->finish(screen, out);
        handBack.length[handBack.active.load()] = 0;  // just written
    } else {
        transcript->finish(screen, out);
    }
    try {
        writeOut(out);
    } catch (const EndOfRun&) {
        // The output is gone; the settings are handed back all the same.
    }
    handTerminalBack();
}

// ===== Terminal ==========================================================

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}
Terminal::~Terminal() = default;
int Terminal::width() const { return impl_->columns; }
int Terminal::height() const { return impl_->rows; }
Keyboard& Terminal::keyboard() { return *impl_; }
Display& Terminal::display() { return *impl_; }
void Terminal::finish(const ConsoleState& screen) { impl_->finish(screen); }
void Terminal::attach(ConsoleState& screen) {
    if (impl_->transcript) impl_->transcript->attach(screen);
}

} // namespace carryon
