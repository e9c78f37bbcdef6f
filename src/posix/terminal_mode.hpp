#pragma once
// The terminal mode for the run: raw keyboard settings in, and everything the
// run changed handed back on every way out, from a signal handler too.
//
// The run changes two kinds of state: the terminal's settings (termios) and
// the display state that control sequences set (scroll region, cursor look
// and visibility, and the terminal's own modes of ModeBytes). The settings are
// saved here; the display bytes that undo the latest frame are published
// here by the output after each frame, so that the hand-back needs nothing
// but this part's own plain data.

#include <cstddef>
#include <string>
#include <string_view>

#include "posix/sole_instance.hpp"
#include "terminal/screen_writer.hpp"

namespace carryon {

// The longest string of the terminal's description that the run takes: the
// hand-back holds the ones it writes (the keypad's way out, rmkx; the
// cursor's shape, Se) in room of its own, reserved at start, so a longer
// one is refused when the description is read, and the run plays as if
// the entry lacked it. Whoever builds bytes from the entry (the terminal
// setup, the renderer) can count on it.
inline constexpr std::size_t entryStringLimit = 256;

// The bytes that switch the terminal's own modes for the run (its keypad
// transmit mode, the key reporting that tells more keys apart), from its
// description. `enter` goes out before the run draws (Terminal sends it
// with the first frame) and again after a continue, `leave` on every way
// out, the signal hand-back included.
struct ModeBytes {
    std::string enter;
    std::string leave;
};

// One at a time: what the hand-back needs is the process's own plain data.
// A second instance while one exists throws std::logic_error.
class TerminalMode {
public:
    // The most the leave bytes and the bytes that undo a frame may each
    // hold: several strings of the entry and the control sequences
    // around them.
    static constexpr std::size_t leaveRoom = 4 * entryStringLimit;
    static constexpr std::size_t undoRoom = 4 * entryStringLimit;

    // Saves the settings of whichever of the two descriptors is a terminal
    // (once, where both are the same one) and switches the keyboard's to
    // raw. `controlSequences`: the output understands cursor addressing;
    // otherwise it keeps its own processing (line feeds start rows at
    // column 1) and `modes` must be empty. Modes whose leave bytes do not
    // fit leaveRoom are not entered at all. Writes nothing: enterBytes()
    // are the caller's to send. Throws TerminalError; on failure nothing
    // stays changed.
    TerminalMode(int inputFd, int outputFd, bool controlSequences, ModeBytes modes = {});
    ~TerminalMode();  // leave()
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // The saved settings of the keyboard, when it is a terminal.
    bool keyboardIsTerminal() const { return keyboardFd_ >= 0; }
    unsigned char eraseCharacter() const;  // VERASE, or 127 where disabled
    // The modes' enter bytes, as accepted.
    const std::string& enterBytes() const { return enter_; }

    // Takes the terminal again: after leave(), the settings as they are now
    // are saved first (they may have been changed meanwhile, e.g. by stty);
    // then the raw settings are set, also where they still should be in
    // force (others may have changed them while the run was stopped), and
    // the enter bytes are written.
    void enter();
    // The leave bytes, then the settings back as saved. The display bytes
    // are the output's to write before this. Idempotent.
    void leave() noexcept;

    // The leave bytes from now on (the terminal may tell more about itself
    // while the run goes on), for the hand-back at once. Ignored where they
    // do not fit leaveRoom.
    void setLeaveBytes(std::string_view leave) noexcept;

    // The display bytes that undo the latest frame; the hand-back writes
    // them, with the cursor's placement where they take one, then the leave
    // bytes. Empty: nothing to undo. Bytes that do not fit undoRoom are left
    // out whole, never cut. Only the placement is published again where the
    // bytes are those of the frame before: the one word that holds it.
    void publishRestore(RestoreBytes restore) noexcept;
    void publishRestore(std::string_view displayBytes) noexcept { publishRestore({.bytes = displayBytes}); }

    // Writes all of `bytes` to `fd`, blocking as long as it takes; every
    // write to the terminal goes through here, so that the hand-back knows
    // when one was cut off in the middle of a sequence. False when the
    // output is gone (a closed pipe, a lost terminal); errno says why.
    static bool write(int fd, std::string_view bytes) noexcept;
    // As much of `bytes` as `fd` takes at once, never waiting for room: the
    // number of bytes written, the rest to go through write(). For what
    // goes out while nothing may block (Signals::Install::faultsFirst).
    static std::size_t writeAtOnce(int fd, std::string_view bytes) noexcept;

private:
    void switchToRaw();
    // The undo and leave bytes as they stand now, made the version in use.
    void publish() noexcept;

    SoleInstance sole_;
    int keyboardFd_ = -1;
    int otherFd_ = -1;  // the output, where it is another terminal
    std::string enter_;
    std::string leave_;
    std::string undo_;                                  // the latest display bytes published
    std::size_t undoPlaceAt_ = std::string_view::npos;  // and where their placement goes
};

// Hands the terminal back from anywhere: a signal handler, std::terminate,
// atexit. Async-signal-safe, never blocks, idempotent.
void handTerminalBack() noexcept;

}  // namespace carryon
