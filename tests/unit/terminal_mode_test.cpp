#include "posix/terminal_mode.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/descriptors.hpp"

namespace carryon {
namespace {

using namespace test;  // pipes and ptys

const ModeBytes modes{.enter = "[enter]", .leave = "[leave]"};

TEST(TerminalMode, TakesTheKeyboardRawAndGivesEverythingBack) {
    Pty pty;
    {
        TerminalMode mode(pty.slave.get(), pty.slave.get(), true, modes);
        EXPECT_TRUE(mode.keyboardIsTerminal());
        const termios raw = pty.settings();
        struct Flag {
            const char* name;
            tcflag_t termios::*field;
            tcflag_t bits;
        };
        // Keys as they are typed: no echo, no lines, no signals from the
        // keyboard, no flow control, CR as CR; output placed byte for byte.
        const Flag off[] = {{"ECHO", &termios::c_lflag, ECHO}, {"ICANON", &termios::c_lflag, ICANON},
            {"ISIG", &termios::c_lflag, ISIG}, {"IEXTEN", &termios::c_lflag, IEXTEN},
            {"IXON", &termios::c_iflag, IXON}, {"ICRNL", &termios::c_iflag, ICRNL},
            {"ISTRIP", &termios::c_iflag, ISTRIP}, {"OPOST", &termios::c_oflag, OPOST}};
        for (const Flag& flag : off) EXPECT_EQ(raw.*flag.field & flag.bits, 0u) << flag.name;
        EXPECT_EQ(raw.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        // The enter bytes are the caller's to send, with the first frame.
        EXPECT_EQ(readAvailable(pty.master.get(), 0), "");
        EXPECT_EQ(mode.enterBytes(), "[enter]");
        mode.leave();
        EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked));
        EXPECT_EQ(readAvailable(pty.master.get()), "[leave]");
        mode.leave();  // once only
    }
    EXPECT_EQ(readAvailable(pty.master.get(), 0), "");
}

TEST(TerminalMode, WithoutCursorAddressingTheOutputKeepsItsProcessing) {
    Pty pty;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), false);
    EXPECT_NE(pty.settings().c_oflag & OPOST, 0u);
    EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u);
}

TEST(TerminalMode, KeysTypedBeforeTheStartStayQueued) {
    Pty pty;
    writeAll(pty.master.get(), "y");
    ::usleep(20'000);  // for the pty to pass it on to the line discipline
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true);
    EXPECT_EQ(readAvailable(pty.slave.get()), "y");
}

TEST(TerminalMode, TakingTheTerminalAgainKeepsWhatWasChangedMeanwhile) {
    Pty pty;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, modes);
    mode.leave();
    termios changed = pty.settings();  // as by stty while the run was stopped
    changed.c_cc[VERASE] = 8;
    ASSERT_EQ(::tcsetattr(pty.slave.get(), TCSANOW, &changed), 0);
    mode.enter();
    EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u);
    EXPECT_EQ(mode.eraseCharacter(), 8);
    mode.leave();
    EXPECT_TRUE(sameSettings(pty.settings(), changed));
    EXPECT_EQ(readAvailable(pty.master.get()), "[leave][enter][leave]");
}

TEST(TerminalMode, PipesAreLeftAlone) {
    Pipe in, out;
    TerminalMode mode(in.read.get(), out.write.get(), false);
    EXPECT_FALSE(mode.keyboardIsTerminal());
    EXPECT_EQ(mode.eraseCharacter(), 127);
}

TEST(TerminalMode, TheHandBackWritesTheLatestUndoThenTheLeaveBytesOnce) {
    Pty pty;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true, modes);
    readAvailable(pty.master.get());
    mode.publishRestore("[undo 1]");
    mode.publishRestore("[undo 2]");
    mode.setLeaveBytes("[leave again]");
    mode.publishRestore("[undo 3]");
    handTerminalBack();
    EXPECT_TRUE(sameSettings(pty.settings(), pty.cooked));
    // Nothing was cut off: no CAN.
    EXPECT_EQ(readAvailable(pty.master.get()), "[undo 3][leave again]");
    handTerminalBack();
    mode.leave();
    EXPECT_EQ(readAvailable(pty.master.get(), 0), "");
}

// The cursor's place is published with every frame, the bytes around it
// only when they change: the hand-back puts the latest place into the
// latest bytes, where they take one.
TEST(TerminalMode, TheHandBackPlacesTheCursorWhereTheLatestFrameLeftIt) {
    struct Case {
        const char* name;
        std::vector<RestoreBytes> published;
        std::string handedBack;
        ModeBytes modeBytes = modes;
    };
    const RestoreBytes first{.bytes = "[undo][show]", .placeAt = 6, .row = 3, .column = 7};
    const Case cases[] = {
        {"the same bytes, a newer place",
            {first, {.bytes = "[undo][show]", .placeAt = 6, .row = 12, .column = 1}},
            "[undo]\x1b[12H[show][leave]"},
        {"new bytes", {first, {.bytes = "[other]", .placeAt = 0, .row = 1, .column = 1}},
            "\x1b[H[other][leave]"},
        {"bytes that place the cursor themselves", {first, {.bytes = "[placed]"}}, "[placed][leave]"},
        {"the placement last, no leave bytes", {{.bytes = "[undo]", .placeAt = 6, .row = 2, .column = 3}},
            "[undo]\x1b[2;3H", {}},
    };
    for (const Case& c : cases) {
        Pty pty;
        TerminalMode mode(pty.slave.get(), pty.slave.get(), true, c.modeBytes);
        for (const RestoreBytes& restore : c.published) mode.publishRestore(restore);
        handTerminalBack();
        EXPECT_EQ(readAvailable(pty.master.get()), c.handedBack) << c.name;
    }
}

// The hand-back holds the leave bytes whole, whatever the frame's undoing
// and the modes are: nothing of them is cut off by the rest.
TEST(TerminalMode, TheHandBackKeepsTheLeaveBytesWhole) {
    const std::string longest(TerminalMode::leaveRoom, 'L');
    const std::string tooLong(TerminalMode::leaveRoom + 1, 'L');
    struct Case {
        const char* name;
        ModeBytes modes;
        std::string undo;   // published for the latest frame
        std::string leave;  // set once the terminal has answered
        std::string handedBack;
    };
    // clang-format off
    const Case cases[] = {
        {"an undoing longer than its room is left out, not cut", modes,
         std::string(TerminalMode::undoRoom + 1, 'u'), "[leave]", "[leave]"},
        {"the longest leave bytes after the longest undoing", modes,
         std::string(TerminalMode::undoRoom, 'u'), longest,
         std::string(TerminalMode::undoRoom, 'u') + longest},
        {"modes that cannot be left are not entered, and the cursor still comes back",
         {.enter = "[enter]", .leave = tooLong}, "[undo]", "[cursor]", "[undo][cursor]"},
        {"leave bytes that do not fit change nothing", modes, "[undo]", tooLong, "[undo][leave]"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Pty pty;
        TerminalMode mode(pty.slave.get(), pty.slave.get(), true, c.modes);
        mode.publishRestore(c.undo);
        mode.setLeaveBytes(c.leave);
        handTerminalBack();
        EXPECT_EQ(readAvailable(pty.master.get()), c.handedBack) << c.name;
        const bool refused = c.modes.leave.size() > TerminalMode::leaveRoom;
        EXPECT_EQ(mode.enterBytes(), refused ? "" : c.modes.enter) << c.name;
    }
}

// What may not wait takes what fits, and leaves the output's own mode as
// it was: a pipe that is full, a terminal whose output is stopped.
TEST(TerminalMode, AWriteAtOnceTakesWhatFitsAndNeverWaits) {
    Pipe pipe;
    const auto room = static_cast<std::size_t>(::fcntl(pipe.write.get(), F_GETPIPE_SZ));
    EXPECT_EQ(TerminalMode::writeAtOnce(pipe.write.get(), std::string(room + 100, 'x')), room);
    EXPECT_EQ(TerminalMode::writeAtOnce(pipe.write.get(), "more"), 0u);
    EXPECT_EQ(::fcntl(pipe.write.get(), F_GETFL) & O_NONBLOCK, 0);
    Pty pty;
    ::tcflow(pty.slave.get(), TCOOFF);
    EXPECT_EQ(TerminalMode::writeAtOnce(pty.slave.get(), "frame"), 0u);
    ::tcflow(pty.slave.get(), TCOON);
}

TEST(TerminalMode, IsOnePerProcess) {
    Pty pty;
    TerminalMode mode(pty.slave.get(), pty.slave.get(), true);
    EXPECT_THROW(TerminalMode(pty.slave.get(), pty.slave.get(), true), std::logic_error);
    EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u) << "the first one still holds the terminal";
}

}  // namespace
}  // namespace carryon
