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
        while (::read(wake.read.get(), drop, sizeof drop) > 0) {}
        ++wakeUps;
    };
    InputPump pump{
        input.read.get(), DecoderSettings{}, wake.read.get(), [this] { onWake(); }, [this] { return now; }};

    PumpOverPipes() { ::fcntl(wake.read.get(), F_SETFL, O_NONBLOCK); }
};

TEST_F(PumpOverPipes, KeysComeInTypingOrderAndPollingNeverWaits) {
    writeAll(input.write.get(), "ab\x1b[D\r");
    EXPECT_TRUE(pump.keyWaiting());
    for (const KeyText& key : {charKey('a'), charKey('b'), scanKey(keys::scan::left), charKey('\r')})
        EXPECT_EQ(pump.pollKey(), key);
    EXPECT_EQ(pump.pollKey(), "");
}

// A read that took less than it could took all there was: the polls after
// it answer from that, and only the next wait looks at the input again.
TEST_F(PumpOverPipes, AReadThatTookAllThereWasAnswersThePollsAfterIt) {
    writeAll(input.write.get(), "a");
    pump.awaitKey();
    EXPECT_TRUE(pump.inputFoundEmpty());
    EXPECT_EQ(pump.pollKey(), charKey('a'));
    writeAll(input.write.get(), "b");
    EXPECT_FALSE(pump.keyWaiting());
    pump.awaitKey();
    EXPECT_EQ(pump.pollKey(), charKey('b'));
}

// Where the key awaited may end the run, what was typed after it is not
// read: it belongs to whoever reads the input next.
TEST_F(PumpOverPipes, ReadingToTheKeyLeavesWhatFollowsIt) {
    struct Case {
        ReadAhead readAhead;
        std::string typed;
        KeyText key;
        std::string left;
    };
    const std::string after = "echo hi\r";
    const Case cases[] = {
        {ReadAhead::toTheKey, "n" + after, charKey('n'), after},
        {ReadAhead::toTheKey, "\x1b[D" + after, scanKey(keys::scan::left), after},
        {ReadAhead::toTheKey, "\xc3\xa9" + after, charKey(130), after},  // é, in code page 437
        {ReadAhead::bulk, "n" + after, charKey('n'), ""},
    };
    for (const Case& c : cases) {
        pump.setReadAhead(c.readAhead);
        writeAll(input.write.get(), c.typed);
        pump.awaitKey();
        EXPECT_EQ(pump.pollKey(), c.key) << c.typed;
        EXPECT_EQ(readAvailable(input.read.get(), 0), c.left) << c.typed;
        pump.discardKeys();
    }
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
    pump.setReadAhead(ReadAhead::toTheKey);
    writeAll(input.write.get(), "abc");
    ASSERT_TRUE(pump.keyWaiting());
    pump.discardKeys();
    EXPECT_EQ(pump.pollKey(), "");
    writeAll(input.write.get(), "d");
    pump.awaitKey();
    EXPECT_EQ(pump.pollKey(), charKey('d'));
}

// Looks that find nothing need nothing; the first byte read is decoded,
// and the first wait that may block waits, only once the keyboard is ready.
TEST_F(PumpOverPipes, WhatTheKeysNeedIsReadyBeforeTheFirstKeyOrWait) {
    const DecoderSettings described{
        .describedKeys = {{.bytes = "\x1b[99~", .key = scanKey(keys::scan::home)}}};
    int readied = 0;
    pump.readyBeforeUse([&] {
        ++readied;
        pump.setKeys(described);
    });
    EXPECT_FALSE(pump.keyWaiting());
    EXPECT_EQ(readied, 0);
    writeAll(input.write.get(), "\x1b[99~");
    pump.awaitKey();
    EXPECT_EQ(readied, 1);
    EXPECT_EQ(pump.pollKey(), scanKey(keys::scan::home));

    Pipe typed;
    InputPump typedAhead{typed.read.get(), DecoderSettings{}, wake.read.get(), [] {}};
    typedAhead.readyBeforeUse([&] { typedAhead.setKeys(described); });
    writeAll(typed.write.get(), "\x1b[99~");
    EXPECT_EQ(typedAhead.pollKey(), scanKey(keys::scan::home));
}

// The answers asked for before the keyboard has its settings stay owed
// with them: an answer cut longer than a key may be is still no key.
TEST_F(PumpOverPipes, AnswersAskedForBeforeTheSettingsStayOwed) {
    pump.expectReplies(1500);
    pump.setKeys(DecoderSettings{});
    writeAll(input.write.get(), "\x1b[?64;");
    EXPECT_FALSE(pump.keyWaiting());
    now += 300;
    writeAll(input.write.get(), "22ck");
    pump.awaitKey();
    EXPECT_EQ(pump.pollKey(), charKey('k'));
    EXPECT_EQ(pump.pollKey(), "");
    EXPECT_TRUE(pump.replies().deviceAttributes);
}

TEST_F(PumpOverPipes, TheWaitForAKeyActsOnSignalsAndGoesOn) {
    onWake = [this] {
        char drop[16];
        while (::read(wake.read.get(), drop, sizeof drop) > 0) {}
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
                       while (::read(wake.read.get(), drop, sizeof drop) > 0) {}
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

// Reading stops at the last answer: what was typed after it stays in the
// input, and only the keys that came before it are the run's to keep (for
// a stop) or drop (at the end).
TEST(InputPump, AnAnswerOwedIsTakenAndNothingAfterIt) {
    const std::string after = "echo hi\r";
    for (auto meanwhile : {InputPump::KeysMeanwhile::drop, InputPump::KeysMeanwhile::keep}) {
        Pipe input, wake;
        InputPump pump{input.read.get(), DecoderSettings{}, wake.read.get(), [] {}};
        pump.expectReplies(1500);
        writeAll(input.write.get(), "y\x1bP1$r2 q\x1b\\" + std::string(deviceAttributes) + after);
        pump.collectOwedReplies(meanwhile);
        EXPECT_TRUE(pump.replies().deviceAttributes);
        EXPECT_FALSE(pump.repliesOwed());
        EXPECT_EQ(readAvailable(input.read.get(), 0), after);
        EXPECT_EQ(pump.pollKey(), meanwhile == InputPump::KeysMeanwhile::keep ? charKey('y') : "");
    }
}

TEST_F(PumpOverPipes, AnAnswerAlreadyTakenOwesNothing) {
    pump.expectReplies(1500);
    writeAll(input.write.get(), deviceAttributes);
    EXPECT_EQ(pump.pollKey(), "");
    writeAll(input.write.get(), "q");
    pump.collectOwedReplies();
    pump.awaitKey();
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

// Nothing is flushed: on a terminal too, what follows the answer (more than
// one read takes) is left for the next reader.
TEST(InputPump, TheTerminalsInputKeepsWhatFollowsTheAnswer) {
    Pty pty;
    termios raw = pty.cooked;
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.slave.get(), TCSANOW, &raw), 0);
    Pipe wake;
    InputPump pump{pty.slave.get(), DecoderSettings{}, wake.read.get(), [] {}};
    pump.expectReplies(1500);
    const std::string after(3000, 'x');
    writeAll(pty.master.get(), deviceAttributes + after);
    ::usleep(50'000);  // for the pty to pass it all on
    pump.collectOwedReplies();
    EXPECT_TRUE(pump.replies().deviceAttributes);
    int waiting = -1;
    ASSERT_EQ(::ioctl(pty.slave.get(), FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, static_cast<int>(after.size()));
}

}  // namespace
}  // namespace carryon
