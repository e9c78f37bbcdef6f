#pragma once
// The terminal mode for the run: raw keyboard settings in, and everything the
// run changed handed back on every way out, from a signal handler too.
//
// The run changes two kinds of state: the terminal's settings (termios) and
// the display state that control sequences set (scroll region, cursor look
// and visibility, and the modes listed in `terminalModes`). The settings are
// saved here; the display bytes that undo the latest frame are published
// here by the output after each frame, so that the hand-back needs nothing
// but this part's own plain data.

#include <array>
#include <string>
#include <string_view>

namespace carryon {

// A mode the game switches on in a terminal with cursor addressing, with
// the bytes that switch it off again. `enter` is written whenever the game
// takes the terminal (at start and after a continue), `leave` on every way
// out, the signal hand-back included, in the reverse order of the table.
struct ModeSwitch {
    std::string_view enter;
    std::string_view leave;
};

// Every such mode. None yet: the game's own sequences undo themselves in
// the renderer's restore bytes.
inline constexpr std::array<ModeSwitch, 0> terminalModes{};

// One at a time: what the hand-back needs is the process's own plain data.
class TerminalMode {
public:
    // Saves the settings of whichever of the two descriptors is a terminal
    // (once, where both are the same one) and switches the keyboard's to
    // raw. `controlSequences`: the output understands cursor addressing, so
    // the modes of the table are entered and left; otherwise the output
    // keeps its own processing (line feeds start rows at column 1).
    // Throws TerminalError; on failure nothing stays changed.
    TerminalMode(int inputFd, int outputFd, bool controlSequences);
    ~TerminalMode();  // leave()
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // The saved settings of the keyboard, when it is a terminal.
    bool keyboardIsTerminal() const;
    unsigned char eraseCharacter() const;  // VERASE, or 127 where disabled

    // Takes the terminal again: after leave(), the settings as they are now
    // are saved first (they may have been changed meanwhile, e.g. by stty);
    // then the raw settings are set, also where they still should be in
    // force (others may have changed them while the run was stopped).
    void enter();
    // The settings back as saved; the display bytes are the output's to
    // write on this path (published ones are dropped). Idempotent.
    void leave() noexcept;

    // The bytes written when the terminal is taken, and those that leave
    // it, for the output to write on the ordinary paths.
    std::string enterBytes() const;
    std::string leaveBytes() const;

    // The display bytes that undo the latest frame; the hand-back writes
    // them followed by leaveBytes(). Empty: nothing to undo.
    void publishRestore(std::string_view displayBytes) noexcept;
    // Brackets each write of the output, so that the hand-back knows when a
    // sequence may have been cut in half.
    static void outputWriting(bool writing) noexcept;
};

// Hands the terminal back from anywhere: a signal handler, std::terminate,
// atexit. Async-signal-safe, never blocks, idempotent.
void handTerminalBack() noexcept;

} // namespace carryon
