#include "posix/output.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "posix/system_error.hpp"
#include "support/descriptors.hpp"

namespace carryon {
namespace {

using namespace test;  // pipes and ptys

// A writer whose bytes say what was asked of it.
class NamingWriter final : public ScreenWriter {
public:
    void frame(const ConsoleState&, std::string& out) override { out += "[frame]"; }
    void finish(const ConsoleState&, std::string& out) override { out += "[last]"; }
    void invalidate(int columns, int rows) override {
        invalidated = std::to_string(columns) + "x" + std::to_string(rows);
    }
    RestoreBytes restore() const override { return {.bytes = "[undo]"}; }
    std::string invalidated;
};

// SIGPIPE ignored for the test, so that a write to a closed pipe fails
// with EPIPE, as the run's own handler makes it.
struct PipeSignalIgnored {
    struct sigaction previous {};
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
    }
    ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &previous, nullptr); }
};

struct OutputTo : ::testing::Test {
    Pipe pipe;
    ConsoleState screen{80, 25};
    // Neither end is a terminal: no settings are saved or changed.
    TerminalMode mode{pipe.read.get(), pipe.write.get(), false};
    NamingWriter* writer = nullptr;

    Output output(OutputKind kind, int fd = -1) {
        auto owned = std::make_unique<NamingWriter>();
        writer = owned.get();
        return Output(fd < 0 ? pipe.write.get() : fd, kind, std::move(owned), mode);
    }
};

TEST_F(OutputTo, EachFrameIsWrittenAndTheLastFrameOnce) {
    Output out = output(OutputKind::transcript);
    out.present(screen);
    out.redraw(screen, 100, 30);
    EXPECT_EQ(writer->invalidated, "100x30");
    out.writeLastFrame(screen);
    out.writeLastFrame(screen);
    out.writeLastFrameQuietly(screen);
    EXPECT_EQ(readAvailable(pipe.read.get()), "[frame][frame][last]");
}

TEST_F(OutputTo, OnlyATerminalWithAddressingIsHandedBackForAStop) {
    for (OutputKind kind : {OutputKind::terminal, OutputKind::dumbTerminal, OutputKind::transcript}) {
        Output out = output(kind);
        out.handBackForStop(screen);
        EXPECT_EQ(readAvailable(pipe.read.get(), 0), kind == OutputKind::terminal ? "[last]" : "")
            << static_cast<int>(kind);
    }
}

TEST_F(OutputTo, AnOutputThatIsGoneEndsTheRun) {
    PipeSignalIgnored ignored;
    for (OutputKind kind : {OutputKind::terminal, OutputKind::transcript}) {
        Pipe closed;
        closed.read.reset();
        Output out = output(kind, closed.write.get());
        EXPECT_THROW(out.present(screen), EndOfRun) << static_cast<int>(kind);
        EXPECT_THROW(out.writeLastFrame(screen), EndOfRun);
        EXPECT_NO_THROW(out.writeLastFrameQuietly(screen));
    }
}

TEST_F(OutputTo, ATranscriptThatCannotBeWrittenIsAnError) {
    Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(full.get(), 0);
    Output transcript = output(OutputKind::transcript, full.get());
    EXPECT_THROW(transcript.present(screen), TerminalError);
    EXPECT_THROW(transcript.writeLastFrame(screen), TerminalError);
    // A terminal that fails so is one that went away.
    Output terminal = output(OutputKind::terminal, full.get());
    EXPECT_THROW(terminal.present(screen), EndOfRun);
}

// The first write goes out as far as the output takes it at once; the
// start is finished then, before the rest of it waits for room (or once,
// after all of it, where it all fit). Here the pipe has room for part of
// the first frame: the start's end drains it.
TEST_F(OutputTo, TheStartIsFinishedBeforeTheFirstWriteWaits) {
    const auto room = static_cast<std::size_t>(::fcntl(pipe.write.get(), F_GETPIPE_SZ));
    std::string first(room + 100, 'f');
    int inThePipe = 0;
    std::thread reader;
    std::string read;
    int finished = 0;
    Output out(pipe.write.get(), OutputKind::transcript, std::make_unique<NamingWriter>(), mode, false, [&] {
        ++finished;
        ::ioctl(pipe.read.get(), FIONREAD, &inThePipe);
        reader = std::thread([&] { read = readAvailable(pipe.read.get(), 200); });
    });
    out.present(screen, first);
    out.present(screen);
    reader.join();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(static_cast<std::size_t>(inThePipe), room);
    EXPECT_EQ(read, first + "[frame][frame]");
}

}  // namespace
}  // namespace carryon
