#include "posix/input_pump.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "posix/system_error.hpp"
#include "support/descriptors.hpp"

namespace carryon {
namespace {

using namespace test;  // pipes and ptys

// The keyboard over a pipe, with a clock the test sets, and a wake pipe
// whose every wake-up is counted (and emptied).
struct PumpOverPipes : ::testing::Test {
    Pipe input, wake;
    std::int64_t now = 1000;
    int wakeUps = 0;
    std::function<void()> onWake = [this] {
        char drop[16];
        while (::read(wake.read.get(), drop, sizeof drop) > 0) {
        }
        ++wakeUps;
    };
    InputPump pump{input.read.get(), DecoderSettings{}, wake.read.get(), [this] { onWake(); },
                   [this] { return now; }};

    PumpOverPipes() { ::fcntl(wake.read.get(), F_SETFL, O_NONBLOCK); }
};

TEST_F(PumpOverPipes, KeysComeInTypingOrderAndPollingNeverWaits) {
    EXPECT_EQ(pump.pollKey(), "");
    writeAll(input.write.get(), "ab\x1b[D\r");
    EXPECT_TRUE(pump.keyWaiting());
    for (const KeyText& key : {charKey('a'), charKey('b'), scanKey(keys::scan::left), charKey('\r')})
        EXPECT_EQ(pump.pollKey(), key);
    EXPECT_EQ(pump.pollKey(), "");
}

TEST_F(PumpOverPipes, ALoneEscapeIsAKeyOnceItsWaitHasPassedOnTheClock) {
    writeAll(input.write.get(), "\x1b");
    EXPECT_EQ(pump.pollKey(), "");
    now += KeyDecoder::escapeWait - 1;
    EXPECT_EQ(pump.pollKey(), "");
    now += 1;
    EXPECT_EQ(pump.pollKey(), charKey(keys::escape));
}

TEST_F(PumpOverPipes, TheEndOfInputEndsTheWaitForAKey) {
    writeAll(input.write.get(), "x");
    input.write.reset();
    pump.awaitKey();
    EXPECT_EQ(pump.pollKey(), charKey('x'));
    EXPECT_THROW(pump.awaitKey(), EndOfRun);
    EXPECT_EQ(pump.pollKey(), "");
}

TEST(InputPump, AFileAtItsEndEndsTheWaitForAKey) {
    Fd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Pipe wake;
    InputPump pump{null.get(), DecoderSettings{}, wake.read.get(), [] {}};
    EXPECT_THROW(pump.awaitKey(), EndOfRun);
}

TEST_F(PumpOverPipes, APartialSequenceAtTheEndOfInputIsResolved) {
    writeAll(input.write.get(), "\x1b");
    input.write.reset();
    pump.awaitKey();
    EXPECT_EQ(pump.pollKey(), charKey(keys::escape));
}

TEST_F(PumpOverPipes, DiscardingDropsWhatWasTyped) {
    writeAll(input.write.get(), "abc");
    ASSERT_TRUE(pump.keyWaiting());
    pump.discardKeys();
    EXPECT_EQ(pump.pollKey(), "");
    writeAll(input.write.get(), "d");
    EXPECT_EQ(pump.pollKey(), charKey('d'));
}

TEST_F(PumpOverPipes, TheWaitForAKeyActsOnSignalsAndGoesOn) {
    onWake = [this] {
        char drop[16];
        while (::read(wake.read.get(), drop, sizeof drop) > 0) {
        }
        ++wakeUps;
        writeAll(input.write.get(), "k");  // the key comes after the signal
    };
    writeAll(wake.write.get(), "w");
    pump.awaitKey();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(pump.pollKey(), charKey('k'));
}

TEST(InputPump, APauseLeavesKeysTypedMeanwhileAndActsOnSignals) {
    Pipe input, wake;
    ::fcntl(wake.read.get(), F_SETFL, O_NONBLOCK);
    int wakeUps = 0;
    InputPump pump{input.read.get(), DecoderSettings{}, wake.read.get(), [&] {
                       char drop[16];
                       while (::read(wake.read.get(), drop, sizeof drop) > 0) {
                       }
                       ++wakeUps;
                   }};
    writeAll(input.write.get(), "x");
    writeAll(wake.write.get(), "w");
    pump.pause(30);
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(pump.pollKey(), charKey('x'));
}

TEST(InputPump, AnInputThatCannotBeReadIsAnError) {
    Fd directory(::open("/", O_RDONLY | O_CLOEXEC));
    Pipe wake;
    InputPump pump{directory.get(), DecoderSettings{}, wake.read.get(), [] {}};
    EXPECT_THROW(pump.pollKey(), TerminalError);
}

// ===== The answers owed at the end ==========================================

constexpr const char* deviceAttributes = "\x1b[?62;22c";

TEST_F(PumpOverPipes, NothingOwedNothingWaitedForAndNothingDropped) {
    writeAll(input.write.get(), "n");
    pump.collectOwedReplies();
    EXPECT_EQ(pump.pollKey(), charKey('n'));
}

TEST_F(PumpOverPipes, ASilentTerminalCostsNothingOnceItsTimeIsOut) {
    pump.expectReplies(1500);
    now += 1500;
    writeAll(input.write.get(), "n");
    pump.collectOwedReplies();  // would wait for ever on a clock that stands
    EXPECT_EQ(pump.pollKey(), charKey('n'));
    EXPECT_FALSE(pump.replies().deviceAttributes);
}

TEST_F(PumpOverPipes, AnAnswerOwedIsTakenAndTheKeysTypedMeanwhileDropped) {
    pump.expectReplies(1500);
    writeAll(input.write.get(), std::string("y") + deviceAttributes);
    pump.collectOwedReplies();
    EXPECT_TRUE(pump.replies().deviceAttributes);
    EXPECT_EQ(pump.pollKey(), "");
}

TEST_F(PumpOverPipes, AnAnswerAlreadyTakenOwesNothing) {
    pump.expectReplies(1500);
    writeAll(input.write.get(), deviceAttributes);
    EXPECT_EQ(pump.pollKey(), "");
    writeAll(input.write.get(), "q");
    pump.collectOwedReplies();
    EXPECT_EQ(pump.pollKey(), charKey('q'));
}

TEST(InputPump, TheWaitForAnAnswerEndsWhenItsTimeRunsOut) {
    Pipe input, wake;
    InputPump pump{input.read.get(), DecoderSettings{}, wake.read.get(), [] {}};
    pump.expectReplies(30);
    const std::int64_t start = monotonicMillis();
    pump.collectOwedReplies();
    EXPECT_GE(monotonicMillis() - start, 29);
}

// What comes after the answer in a terminal's input (more than one read
// takes) is left to no one.
TEST(InputPump, TheTerminalsInputIsEmptyAfterTheAnswer) {
    Pty pty;
    termios raw = pty.cooked;
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.slave.get(), TCSANOW, &raw), 0);
    Pipe wake;
    InputPump pump{pty.slave.get(), DecoderSettings{}, wake.read.get(), [] {}};
    pump.expectReplies(1500);
    writeAll(pty.master.get(), deviceAttributes + std::string(6000, 'x'));
    ::usleep(50'000);  // for the pty to pass it all on
    pump.collectOwedReplies();
    EXPECT_TRUE(pump.replies().deviceAttributes);
    ::usleep(50'000);  // for anything left to reach the line discipline
    int waiting = -1;
    ASSERT_EQ(::ioctl(pty.slave.get(), FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
}

} // namespace
} // namespace carryon
