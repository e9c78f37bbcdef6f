#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_decoding.hpp"

namespace carryon {
namespace {

using namespace keys;
using namespace key_decoding;
using key_decoding::scan;

// A longer gap ends the sequence: what came is the keys a person typed.
// ESC [ and ESC O alone are Alt+[ and Alt+Shift+O (where Alt is sent as an
// ESC prefix), and the key after them is a key of its own; a sequence cut
// short after its parameters is dropped, since nobody types that.
TEST(KeyDecoderTiming, AGapLongerThanTheSequenceWaitEndsTheSequence) {
    // clang-format off
    const ReadsCase cases[] = {
        {"Alt+[ then x 100 ms later", {{"\x1b[", 0}, {"x", 100}}, {scan(26), chr('x')}},
        {"Alt+[ then x 300 ms later", {{"\x1b[", 0}, {"x", 300}}, {scan(26), chr('x')}},
        {"Alt+Shift+O then x", {{"\x1bO", 0}, {"x", 100}}, {scan(24), chr('x')}},
        {"Alt+[ then A, just outside", {{"\x1b[", 0}, {"A", sequenceWait}}, {scan(26), chr('A')}},
        {"Alt+[ then A, just inside: Up", {{"\x1b[", 0}, {"A", sequenceWait - 1}}, {scan(scan::up)}},
        {"ESC and [ typed apart", {{"\x1b", 0}, {"[", 30}, {"x", 130}}, {scan(26), chr('x')}},
        {"Esc, then [", {{"\x1b", 0}, {"[", escapeWait}, {"x", 200}},
         {chr(escape), chr('['), chr('x')}},
        {"cut short after its parameters", {{"\x1b[1;5", 0}, {"x", sequenceWait}}, {chr('x')}},
        {"cut short, a Linux console key", {{"\x1b[[", 0}, {"A", sequenceWait}}, {chr('A')}},
        {"the wait runs from the last byte", {{"\x1b[1", 0}, {";", 40}, {"5", 80}, {"D", 120}},
         {scan(scan::ctrlLeft)}},
        {"Alt+[ after Esc", {{"\x1b\x1b[", 0}, {"x", 100}}, {chr(escape), scan(26), chr('x')}},
    };
    // clang-format on
    for (const ReadsCase& c : cases) {
        const Decoded got = decode(c.reads);
        EXPECT_EQ(got.keys, c.keys) << c.name;
        EXPECT_FALSE(got.waiting) << c.name;
    }
}

TEST(KeyDecoderTiming, LoneEscIsTheEscKeyOnceItsWaitHasPassedAndNotBefore) {
    KeyDecoder decoder;
    decoder.feed("\x1b", 1000);
    EXPECT_FALSE(decoder.hasKey());
    ASSERT_EQ(decoder.deadline(), 1000 + escapeWait);
    decoder.expire(1000 + escapeWait - 1);
    EXPECT_FALSE(decoder.hasKey());
    decoder.expire(1000 + escapeWait);
    EXPECT_EQ(decoder.takeKey(), chr(escape));
    EXPECT_FALSE(decoder.deadline());
    EXPECT_EQ(decoder.takeKey(), "");
}

TEST(KeyDecoderTiming, AKeyJustInsideOrJustOutsideTheEscWait) {
    EXPECT_EQ(decode({{"\x1b", 0}, {"x", escapeWait - 1}}).keys, Keys{scan(45)});
    EXPECT_EQ(decode({{"\x1b", 0}, {"x", escapeWait}}).keys, (Keys{chr(escape), chr('x')}));
}

TEST(KeyDecoderTiming, NothingIsPendingAfterACompleteKey) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("a\x1b[D", 0);
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("\x1b[", 10);
    EXPECT_EQ(decoder.deadline(), 10 + sequenceWait);
}

TEST(KeyDecoderTiming, EscTwiceIsEscTwiceOnceTheWaitHasPassed) {
    EXPECT_TRUE(whole("\x1b\x1b").waiting);
    EXPECT_EQ(whole("\x1b\x1b").keys, Keys{});
    EXPECT_EQ(decode({{"\x1b\x1b", 0}, {"", escapeWait}}).keys, (Keys{chr(escape), chr(escape)}));
    EXPECT_EQ(decode({{"\x1b", 0}, {"\x1b", escapeWait}, {"", 2 * escapeWait}}).keys,
        (Keys{chr(escape), chr(escape)}));
    EXPECT_EQ(whole("\x1b\x1b"
                    "x")
                  .keys,
        (Keys{chr(escape), scan(45)}));
    EXPECT_EQ(whole("\x1b\x1b\r").keys, (Keys{chr(escape), scan(scan::altEnter)}));
    EXPECT_EQ(
        decode({{"\x1b\x1b\x1b", 0}, {"", escapeWait}}).keys, (Keys{chr(escape), chr(escape), chr(escape)}));
    EXPECT_EQ(decode({{"\x1b\x1b[", 0}, {"", sequenceWait}}).keys, (Keys{chr(escape), scan(26)}));
}

// rxvt sends Alt with a key that has a sequence as ESC and the sequence.
TEST(KeyDecoderTiming, EscBeforeASequenceIsAltWithItsKey) {
    struct Case {
        std::string bytes;
        KeyText key;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1b\x1b[D", scan(scan::altLeft)},
        {"\x1b\x1b[C", scan(scan::altRight)},
        {"\x1b\x1bOA", scan(scan::altUp)},
        {"\x1b\x1b[3~", scan(scan::altDelete)},
        {"\x1b\x1b[7~", scan(scan::altHome)},
        {"\x1b\x1b[11~", scan(scan::altF1)},
        {"\x1b\x1bOP", scan(scan::altF1)},
        {"\x1b\x1b[[B", scan(scan::altF1 + 1)},
        {"\x1b\x1b[7$", scan(scan::altHome)},       // Alt+Shift+Home
        {"\x1b\x1bOd", scan(scan::unknown)},        // Ctrl+Alt+Left
        {"\x1b\x1b[7^", scan(scan::unknown)},       // Ctrl+Alt+Home
        {"\x1b\x1b[Z", scan(scan::unknown)},        // Alt+Shift+Tab
        {"\x1b\x1bOp", scan(129)},                  // Alt with the keypad's 0
        {"\x1b\x1bOM", scan(scan::altEnter)},
        {"\x1b\x1b[34~", scan(scan::altF1 + 9)},   // Alt+Shift+F10 (rxvt's F20)
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(whole(c.bytes).keys, Keys{c.key}) << c.bytes;
        EXPECT_EQ(byteByByte(c.bytes, escapeWait - 1).keys, Keys{c.key}) << c.bytes;
        // Esc, and after the wait the sequence alone.
        const Decoded apart = decode({{"\x1b", 0}, {c.bytes.substr(1), escapeWait}});
        EXPECT_EQ(apart.keys, (Keys{chr(escape), whole(c.bytes.substr(1)).keys.at(0)})) << c.bytes;
    }
}

TEST(KeyDecoderTiming, EndOfInputResolvesAPartialSequence) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1b", {chr(escape)}},
        {"\x1b[", {scan(26)}},         // Alt+[
        {"\x1bO", {scan(24)}},         // Alt+O
        {"\x1b[1;", {}},               // cut short: nothing
        {"\x1b[[", {}},
        {"\xc3", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        KeyDecoder decoder;
        decoder.feed(c.bytes, 0);
        decoder.flush();
        Keys keys;
        while (decoder.hasKey()) keys.push_back(decoder.takeKey());
        EXPECT_EQ(keys, c.keys) << c.bytes;
        EXPECT_FALSE(decoder.deadline()) << c.bytes;
    }
}

// A link that delays what passes both ways, or splits it, shows it in the
// answers to the start-up queries (sent at 0, owed until 1,500 ms): their
// round trip, and the gaps inside one of them. The waits of a key then
// grow to cover it, up to 500 ms; a key whose bytes the link kept apart
// for less is one key still. On a local terminal they stay as they are.
TEST(KeyDecoderTiming, TheWaitsOfAKeyGrowToTheLinkTheAnswersShowed) {
    const std::string attributes = "\x1b[?62;22c";
    struct Case {
        const char* link;
        std::vector<Read> answers;  // to the first queries
        Millis followUp;            // the answer to those that followed, 0 for none
        Millis wait;
    };
    const Case cases[] = {
        {"a local terminal", {{attributes, 1}}, 0, sequenceWait},
        {"a 200 ms round trip", {{attributes, 200}}, 0, 200},
        {"an answer split 60 ms apart", {{"\x1b[?62;", 5}, {"22c", 65}}, 0, 240},
        {"the queries that followed, slower", {{attributes, 5}}, 320, 310},
        {"a round trip past the longest wait", {{attributes, 900}}, 0, 500},
        {"an answer after its deadline", {{attributes, 1600}}, 0, sequenceWait},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        decoder.expectReplies(0, 1500);
        for (const Read& read : c.answers) decoder.feed(read.bytes, read.at);
        if (c.followUp) {
            decoder.expectReplies(10, 1510);
            decoder.feed(attributes, c.followUp);
        }
        EXPECT_EQ(decoder.linkWait(), c.wait) << c.link;
        // Left, Alt+d and Ctrl+Left split just inside the wait, then Alt+[
        // and x just outside it.
        const std::pair<const char*, const char*> keys[] = {
            {"\x1b[", "D"}, {"\x1b", "d"}, {"\x1b[1;5", "D"}, {"\x1b[", "x"}};
        Millis t = 2000;
        for (const auto& [first, rest] : keys) {
            decoder.feed(first, t);
            decoder.feed(rest, t + c.wait - (std::string_view(rest) == "x" ? 0 : 1));
            t += 1000;
        }
        decoder.expire(t);
        Keys got;
        while (decoder.hasKey()) got.push_back(decoder.takeKey());
        EXPECT_EQ(got, (Keys{scan(scan::left), scan(32), scan(scan::ctrlLeft), scan(26), chr('x')}))
            << c.link;
    }
}

}  // namespace
}  // namespace carryon
