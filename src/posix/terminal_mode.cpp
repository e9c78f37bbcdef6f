#include "posix/terminal_mode.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "posix/system_error.hpp"

// ===== The hand-back =======================================================
// A signal that ends the run may come at any moment: while a frame is being
// built, in the middle of a write() that blocks because the terminal stopped
// reading (flow control, a stuck ssh link, a full pty buffer), or while the
// terminal is already handed back for a stop. Its handler must give the
// terminal back as it was and end the process by the same signal, within
// moments, whatever the terminal does. So:
//
// * Only async-signal-safe calls: tcsetattr(), tcflush(), fcntl(), write().
//   Nothing allocates, locks or looks at the screen model; the handler reads
//   plain data that the main loop prepared here beforehand.
// * The settings first: TCSANOW needs no room in the output, so the
//   keyboard is back in the user's mode even when nothing can be written.
//   Only the output processing waits until the display bytes are written.
// * The display bytes without blocking: the output description is switched
//   to O_NONBLOCK for the write (and back). Where they do not fit, the
//   output the terminal has not read yet is discarded (tcflush) to make room
//   for them. A frame cut off in a blocked write, or by that discarding, may
//   have left half a control sequence; a CAN byte (0x18) before the
//   hand-back's bytes ends it on VT-compatible terminals, so they are not
//   read as its rest. An output stopped by flow control (XOFF, TCOOFF) on
//   a pty takes no bytes at all: there the display cannot be handed back.
// * The frame a signal interrupts in write() is never resumed: write()
//   returns for the handler to run, and the handler ends the process
//   before the run's own code runs again.
// * The display bytes are double-buffered: the main loop writes the next
//   version into the buffer not in use and then switches `active`, so a
//   handler that interrupts it midway still finds one whole version. Each
//   has room for the undoing of a frame and the leave bytes, bounded when
//   they are set, so that nothing of them is ever cut. The cursor's place,
//   which changes with nearly every frame, is one atomic word of its own,
//   so that a frame that changes nothing else publishes that word alone;
//   the handler puts its placement into the version in use.
// * `taken` says whether the run's settings are in force; exchanging it
//   makes the hand-back happen once, whoever gets there first (the normal
//   end, a signal, atexit, std::terminate).

namespace carryon {
namespace {

constexpr char cancelByte = 0x18;  // CAN: ends a half-written sequence
constexpr std::size_t noPlacement = std::string_view::npos;

struct SavedSettings {
    int fd = -1;
    termios settings{};
    tcflag_t runOutputFlags = 0;  // c_oflag while the run has the terminal
};

struct HandBack {
    SavedSettings saved[2];
    int savedCount = 0;
    int outputFd = -1;  // where display bytes go; -1 for an output without them
    // Each version starts with the CAN byte, written only after a cut write.
    char bytes[2][1 + TerminalMode::undoRoom + TerminalMode::leaveRoom]{};
    std::size_t length[2]{};
    std::size_t placeAt[2]{noPlacement, noPlacement};  // where the placement goes in
    std::atomic<int> active{0};
    std::atomic<std::uint64_t> place{0};  // the row in the high half, the column in the low
    // The version in use with its placement, as the hand-back writes it.
    char out[1 + TerminalMode::undoRoom + RestoreBytes::placementRoom + TerminalMode::leaveRoom]{};
    std::atomic<bool> writing{false};
    std::atomic<bool> taken{false};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);

HandBack handBack;

// `keepOutputFlags`: all but the output processing, which stays as the run
// had it, so that the display bytes still pass the way the frames did.
void restoreSettings(bool keepOutputFlags = false) noexcept {
    for (int k = 0; k < handBack.savedCount; ++k) {
        termios settings = handBack.saved[k].settings;
        if (keepOutputFlags) settings.c_oflag = handBack.saved[k].runOutputFlags;
        ::tcsetattr(handBack.saved[k].fd, TCSANOW, &settings);
    }
}

// The output description in non-blocking mode while this lives, where it
// was not already. Async-signal-safe.
class NonBlocking {
public:
    explicit NonBlocking(int fd) noexcept : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        switched_ = flags_ >= 0 && !(flags_ & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK) == 0;
    }
    ~NonBlocking() {
        if (switched_) ::fcntl(fd_, F_SETFL, flags_);
    }
    // Whether writes to it now return rather than wait for room.
    bool holds() const { return switched_ || (flags_ >= 0 && (flags_ & O_NONBLOCK)); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int fd_;
    int flags_;
    bool switched_;
};

// As much of `data` as a non-blocking output takes at once: the number of
// bytes written.
std::size_t writeWithoutBlocking(int fd, const char* data, std::size_t length) noexcept {
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    return written;
}

// The hand-back's bytes without blocking. Where the output has no room (the
// terminal stopped reading), what it still holds of the run's frames gives
// way: the terminal has not shown it, and the hand-back undoes it anyway.
// The bytes then go again whole, from the CAN that ends whatever sequence
// the discarded output cut off; they are idempotent, so any part of the
// first try that stayed in the output does no harm.
void writeHandBack(int fd, const char* bytes, std::size_t length, bool cut) noexcept {
    const NonBlocking nonBlocking(fd);
    const std::size_t skip = cut ? 0 : 1;
    if (writeWithoutBlocking(fd, bytes + skip, length - skip) < length - skip) {
        ::tcflush(fd, TCOFLUSH);
        writeWithoutBlocking(fd, bytes, length);
    }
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

bool sameTerminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Saves the settings of `fd` for the hand-back, if it is a terminal.
bool saveSettingsOf(int fd) {
    SavedSettings& saved = handBack.saved[handBack.savedCount];
    if (::tcgetattr(fd, &saved.settings) != 0) return false;
    saved.fd = fd;
    ++handBack.savedCount;
    return true;
}

// The settings of the keyboard and of the output where it is a terminal of
// its own, for the hand-back.
void saveSettings(int keyboardFd, int otherFd) {
    handBack.savedCount = 0;
    for (int fd : {keyboardFd, otherFd})
        if (fd >= 0 && !saveSettingsOf(fd)) throw systemError("tcgetattr");
}

std::atomic<bool> modeHeld{false};

// The version in use, its placement put in, into `out`: the length.
std::size_t composeHandBack(int i) noexcept {
    const char* const from = handBack.bytes[i];
    const std::size_t length = handBack.length[i];
    const bool placed = handBack.placeAt[i] != noPlacement;
    const std::size_t at = placed ? handBack.placeAt[i] : length;
    std::size_t n = 0;
    for (std::size_t k = 0; k < at; ++k) handBack.out[n++] = from[k];
    if (placed) {
        const std::uint64_t place = handBack.place.load();
        n += writePlacement(
            handBack.out + n, static_cast<int>(place >> 32), static_cast<int>(place & 0xFFFFFFFFu));
    }
    for (std::size_t k = at; k < length; ++k) handBack.out[n++] = from[k];
    return n;
}

}  // namespace

void handTerminalBack() noexcept {
    if (!handBack.taken.exchange(false)) return;
    const int i = handBack.active.load();
    const bool cut = handBack.writing.load();
    if (handBack.outputFd < 0 || handBack.length[i] <= 1) {
        restoreSettings();
        return;
    }
    // Raw output takes what still fits in the terminal's buffer; with the
    // output processing back, a pty takes nothing once it is nearly full.
    restoreSettings(true);
    writeHandBack(handBack.outputFd, handBack.out, composeHandBack(i), cut);
    restoreSettings();
}

TerminalMode::TerminalMode(int inputFd, int outputFd, bool controlSequences, ModeBytes modes)
    : sole_(modeHeld, "TerminalMode") {
    // Reading a descriptor's settings is what tells a terminal.
    handBack.savedCount = 0;
    keyboardFd_ = saveSettingsOf(inputFd) ? inputFd : -1;
    const bool shared = keyboardFd_ >= 0 && sameTerminal(inputFd, outputFd);
    otherFd_ = !shared && saveSettingsOf(outputFd) ? outputFd : -1;
    handBack.outputFd = controlSequences && (shared || otherFd_ >= 0) ? outputFd : -1;
    if (modes.leave.size() > leaveRoom) modes = {};
    enter_ = std::move(modes.enter);
    // Their room, taken once: setting them later never allocates, so that
    // the setters, which cannot fail, never do.
    leave_.reserve(leaveRoom);
    undo_.reserve(undoRoom);
    leave_ = modes.leave;
    static const bool hooked = [] {
        std::set_terminate([] {
            handTerminalBack();
            std::abort();
        });
        return std::atexit(handTerminalBack) == 0;
    }();
    (void)hooked;
    publish();
    switchToRaw();
}

TerminalMode::~TerminalMode() { leave(); }

unsigned char TerminalMode::eraseCharacter() const {
    for (int k = 0; k < handBack.savedCount; ++k) {
        const SavedSettings& saved = handBack.saved[k];
        if (saved.fd == keyboardFd_ && saved.settings.c_cc[VERASE] != _POSIX_VDISABLE)
            return saved.settings.c_cc[VERASE];
    }
    return 127;
}

// TCSANOW, never TCSAFLUSH: keys typed before the game began stay queued.
void TerminalMode::switchToRaw() {
    for (int k = 0; k < handBack.savedCount; ++k) {
        SavedSettings& saved = handBack.saved[k];
        termios raw = saved.settings;
        if (saved.fd == keyboardFd_) raw = rawMode(raw);
        // Without cursor addressing the output keeps its processing, so that
        // a bare line feed starts the next row at column 1; with it, the
        // renderer places every byte itself.
        raw.c_oflag = handBack.outputFd >= 0 ? raw.c_oflag & ~tcflag_t(OPOST) : saved.settings.c_oflag;
        saved.runOutputFlags = raw.c_oflag;
        if (::tcsetattr(saved.fd, TCSANOW, &raw) != 0) {
            const int error = errno;
            restoreSettings();
            errno = error;
            throw systemError("tcsetattr");
        }
    }
    handBack.taken = true;
}

void TerminalMode::enter() {
    if (!handBack.taken) saveSettings(keyboardFd_, otherFd_);
    switchToRaw();
    // An output that is gone is found by the next frame.
    write(handBack.outputFd, enter_);
}

void TerminalMode::leave() noexcept {
    if (!handBack.taken) return;
    write(handBack.outputFd, leave_);
    if (handBack.taken.exchange(false)) restoreSettings();
}

void TerminalMode::setLeaveBytes(std::string_view leave) noexcept {
    if (leave.size() > leaveRoom) return;
    leave_.assign(leave);
    publish();
}

// The placement first: a handler that comes before the bytes change puts
// the newest place into the bytes of the frame before, which the terminal
// still shows.
void TerminalMode::publishRestore(RestoreBytes restore) noexcept {
    if (restore.bytes.size() > undoRoom) restore = {};
    const std::size_t placeAt = restore.placeAt;
    if (placeAt != noPlacement) {
        const auto row = static_cast<std::uint64_t>(std::max(restore.row, 1));
        handBack.place = row << 32 | static_cast<std::uint32_t>(std::max(restore.column, 1));
    }
    if (restore.bytes == undo_ && placeAt == undoPlaceAt_) return;
    undo_.assign(restore.bytes);
    undoPlaceAt_ = placeAt;
    publish();
}

// The version not in use is written, then made the one in use, so that a
// handler that interrupts this still finds one whole version.
void TerminalMode::publish() noexcept {
    const int next = 1 - handBack.active.load();
    char* const bytes = handBack.bytes[next];
    bytes[0] = cancelByte;
    std::memcpy(bytes + 1, undo_.data(), undo_.size());
    std::memcpy(bytes + 1 + undo_.size(), leave_.data(), leave_.size());
    handBack.length[next] = 1 + undo_.size() + leave_.size();
    handBack.placeAt[next] =
        undoPlaceAt_ == noPlacement ? noPlacement : 1 + std::min(undoPlaceAt_, undo_.size());
    handBack.active = next;
}

// A write cut short here is the frame's until write() takes the rest.
std::size_t TerminalMode::writeAtOnce(int fd, std::string_view bytes) noexcept {
    if (fd < 0) return bytes.size();
    handBack.writing = true;
    std::size_t written = 0;
    {
        const NonBlocking nonBlocking(fd);
        if (nonBlocking.holds()) written = writeWithoutBlocking(fd, bytes.data(), bytes.size());
    }
    if (written == bytes.size()) handBack.writing = false;
    return written;
}

bool TerminalMode::write(int fd, std::string_view bytes) noexcept {
    if (fd < 0) return true;
    handBack.writing = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone else made the output non-blocking: wait for room.
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;
        }
    }
    handBack.writing = false;
    return bytes.empty();
}

}  // namespace carryon
