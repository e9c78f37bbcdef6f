#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/key_decoding.hpp"

namespace carryon {
namespace {

using namespace keys;
using namespace key_decoding;
using key_decoding::scan;

// ----- Strings: OSC, DCS, APC, PM, SOS --------------------------------------

const std::vector<std::pair<const char*, std::string>>& escapeStrings() {
    static const std::vector<std::pair<const char*, std::string>> strings = {
        {"OSC title ended by BEL", "\x1b]0;title\x07"},
        {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"OSC with UTF-8 in it", "\x1b]2;caf\xc3\xa9\x07"},
        {"DCS", "\x1bP1$r0m\x1b\\"},
        {"DCS with control bytes in it", "\x1bPab\r\n\x03"
                                         "cd\x1b\\"},
        {"APC", "\x1b_Gi=31;OK\x1b\\"},
        {"PM", "\x1b^private\x1b\\"},
        {"SOS", "\x1bXstart of string\x1b\\"},
        {"DCS longer than a sequence", "\x1bP" + std::string(1000, 'q') + "\x1b\\"},
    };
    return strings;
}

TEST(KeyDecoderStrings, EachStringIsSwallowedWholeHoweverItArrives) {
    for (const auto& [name, bytes] : escapeStrings()) {
        const std::string typed = "a" + bytes + "x";
        const Keys expected{chr('a'), chr('x')};
        EXPECT_EQ(whole(typed).keys, expected) << name;
        EXPECT_FALSE(whole(typed).waiting) << name;
        EXPECT_EQ(byteByByte(typed, escapeWait - 1, 2).keys, expected) << name;
        EXPECT_EQ(byteByByte(typed, sequenceWait - 1, 4).keys, expected) << name;
    }
}

// A string cut short gives nothing; what comes after its wait is read
// afresh, and a new ESC in it begins the next key.
TEST(KeyDecoderStrings, ACutShortStringGivesNothingAndTakesNothingAfterIt) {
    const ReadsCase cases[] = {
        {"rest after the wait", {{"\x1b]0;tit", 0}, {"le\x07x", sequenceWait}},
            {chr('l'), chr('e'), chr(ctrlG), chr('x')}},
        {"ST's ESC alone, then a key", {{"\x1bPabc\x1b", 0}, {"x", sequenceWait}}, {chr('x')}},
        {"a new sequence inside", {{"\x1b]0;ti\x1b[D", 0}}, {scan(scan::left)}},
        {"Alt+key inside", {{"\x1b_ab\x1bx", 0}}, {scan(45)}},
        {"a string inside a string", {{"\x1b]0;a\x1b]1;b\x07x", 0}}, {chr('x')}},
    };
    for (const ReadsCase& c : cases) EXPECT_EQ(decode(c.reads).keys, c.keys) << c.name;
    KeyDecoder decoder;
    decoder.feed("\x1bP1$r", 0);
    decoder.flush();
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_FALSE(decoder.deadline());
}

// ESC P, ESC X, ESC ] ... are also Alt with P, X, ]: alone for the Esc
// wait, they are that key.
TEST(KeyDecoderStrings, AStringIntroducerAloneIsAltWithItsKey) {
    const std::pair<std::string, unsigned> introducers[] = {
        {"\x1bP", 25},
        {"\x1bX", 45},
        {"\x1b]", 27},
        {"\x1b_", scan::unknown},
        {"\x1b^", scan::unknown},
    };
    for (const auto& [bytes, code] : introducers) {
        const Decoded pending = whole(bytes);
        EXPECT_EQ(pending.keys, Keys{}) << bytes;
        EXPECT_TRUE(pending.waiting) << bytes;
        EXPECT_EQ(decode({{bytes, 0}, {"a", escapeWait}}).keys, (Keys{scan(code), chr('a')})) << bytes;
    }
}

// A string of any length, with every end a terminal gives it, is
// swallowed whole, and the key after it is intact; in the reads a pty
// gives (4096 bytes) as well.
TEST(KeyDecoderStrings, AStringOfAnyLengthIsSwallowedWholeWithEachOfItsEnds) {
    const std::pair<const char*, std::string> ends[] = {
        {"ST", "\x1b\\"}, {"C1 ST", "\x9c"}, {"CAN", "\x18"}, {"SUB", "\x1a"}};
    for (const char introducer : {']', 'P', '_', '^', 'X'}) {
        for (const std::size_t length : {std::size_t{4200}, std::size_t{5000}, std::size_t{70000}}) {
            std::vector<std::pair<std::string, std::string>> endings(std::begin(ends), std::end(ends));
            if (introducer == ']') endings.emplace_back("BEL", "\x07");
            for (const auto& [endName, end] : endings) {
                const std::string bytes =
                    std::string("ab\x1b") + introducer + std::string(length, 'y') + end + "x";
                std::vector<Read> reads;
                for (std::size_t at = 0; at < bytes.size(); at += 4096)
                    reads.push_back({bytes.substr(at, 4096), static_cast<Millis>(at / 4096)});
                const Decoded got = decode(reads);
                const std::string name =
                    std::string(1, introducer) + " " + std::to_string(length) + " " + endName;
                EXPECT_EQ(got.keys, (Keys{chr('a'), chr('b'), chr('x')})) << name;
                EXPECT_FALSE(got.waiting) << name;
            }
        }
    }
}

// BEL ends OSC only; inside the other strings it is text. C1 ST (0x9C) in
// UTF-8 input is the control only where it is no part of a character.
TEST(KeyDecoderStrings, EachStringEndsWhereTerminalsEndIt) {
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    // clang-format off
    const Case cases[] = {
        {"BEL inside DCS", "\x1bPab\x07" "cd\x1b\\", true},
        {"BEL inside APC", "\x1b_ab\x07" "cd\x1b\\", true},
        {"a raw 0x9C after ASCII", "\x1b]0;title\x9c", true},
        {"a raw 0x9C after a whole character", "\x1b]0;caf\xc3\xa9\x9c", true},
        {"U+009C in UTF-8", "\x1b]0;title\xc2\x9c", true},
        {"0x9C inside a character: text", "\x1b]0;\xc5\x9c and \xe2\x9c\x93\x07", true},
        {"0x9C without UTF-8", "\x1bPab\x9c", false},
        {"CAN inside OSC", "\x1b]0;ti\x18", true},
        {"SUB after ST's ESC", "\x1b]0;ti\x1b\x1a", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const DecoderSettings settings{.utf8 = c.utf8};
        const Decoded got = whole(c.bytes + "x", settings);
        EXPECT_EQ(got.keys, Keys{chr('x')}) << c.name;
        EXPECT_FALSE(got.waiting) << c.name;
    }
}

// A string whose bytes stop is over after the sequence wait: keys typed
// after it, every 200 ms, are keys, whether the string had no end at all
// or an end the decoder does not take as one (BEL in a DCS).
TEST(KeyDecoderStrings, KeysTypedAfterAStringThatStoppedAreKeys) {
    const std::string starts[] = {
        "\x1b]0;t", "\x1bP1$r", "\x1b_G", "\x1b^p", "\x1bXs", "\x1bPab\x07", "\x1b]0;caf\xc3"};
    const std::string typed = "hello\rx";
    for (const std::string& start : starts) {
        for (const Millis every : {Millis{200}, Millis{450}, sequenceWait}) {
            std::vector<Read> reads{{"ab", 0}, {start, 1}};
            for (std::size_t i = 0; i < typed.size(); ++i)
                reads.push_back({typed.substr(i, 1), 1 + every * static_cast<Millis>(i + 1)});
            Keys expected{chr('a'), chr('b')};
            for (const KeyText& key : typedAsCharacters(typed)) expected.push_back(key);
            EXPECT_EQ(decode(reads).keys, expected) << start << " every " << every;
        }
    }
}

}  // namespace
}  // namespace carryon
