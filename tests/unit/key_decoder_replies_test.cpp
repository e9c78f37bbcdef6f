#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/key_decoding.hpp"

namespace carryon {
namespace {

using namespace keys;
using namespace key_decoding;
using key_decoding::scan;

// ----- The terminal's replies -------------------------------------------------

const DecoderSettings queried{.queried = true};

TEST(KeyDecoderReplies, RepliesAreKeptOutOfTheKeys) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<int> cursorStyle;
        bool deviceAttributes;
    };
    // clang-format off
    const Case cases[] = {
        {"cursor style steady block", "\x1bP1$r2 q\x1b\\", 2, false},
        {"cursor style, 0 for valid", "\x1bP0$r4 q\x1b\\", 4, false},
        {"cursor style without a number", "\x1bP1$r q\x1b\\", 0, false},
        {"a steady bar", "\x1bP1$r6 q\x1b\\", 6, false},
        {"not understood", "\x1bP0$r\x1b\\", std::nullopt, false},
        {"another setting's answer", "\x1bP1$r0m\x1b\\", std::nullopt, false},
        {"a style too large", "\x1bP1$r12345 q\x1b\\", std::nullopt, false},
        {"a style the game does not know", "\x1bP1$r7 q\x1b\\", std::nullopt, false},
        {"a negative style", "\x1bP1$r-1 q\x1b\\", std::nullopt, false},
        {"a style with a sign", "\x1bP1$r+2 q\x1b\\", std::nullopt, false},
        {"ended by C1 ST", "\x1bP1$r4 q\x9c", 4, false},
        {"device attributes", "\x1b[?62;22c", std::nullopt, true},
        {"device attributes of the Linux console", "\x1b[?6c", std::nullopt, true},
        {"device attributes of xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", std::nullopt, true},
        {"many device attributes", "\x1b[?65;1;2;3;4;6;7;8;9;15;18;21;22;28;29;45;46;52c",
         std::nullopt, true},
        {"secondary device attributes", "\x1b[>0;276;0c", std::nullopt, false},
        {"kitty protocol flags", "\x1b[?1u", std::nullopt, false},
        {"modifyOtherKeys level", "\x1b[>4;2m", std::nullopt, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (Millis gap : {Millis{0}, sequenceWait - 1}) {
            KeyDecoder decoder(queried);
            decoder.feed("a" + c.reply.substr(0, 3), 0);
            decoder.feed(c.reply.substr(3) + "b", gap);
            Keys keys;
            while (decoder.hasKey()) keys.push_back(decoder.takeKey());
            EXPECT_EQ(keys, (Keys{chr('a'), chr('b')})) << c.name;
            EXPECT_EQ(decoder.replies().cursorStyle, c.cursorStyle) << c.name;
            EXPECT_EQ(decoder.replies().deviceAttributes, c.deviceAttributes) << c.name;
        }
    }
}

TEST(KeyDecoderReplies, BothRepliesInOneReadAmongKeysAndTheyOutliveClear) {
    KeyDecoder decoder(queried);
    decoder.feed("x\x1bP1$r6 q\x1b\\\x1b[D\x1b[?64;1;22cy", 0);
    EXPECT_EQ(decoder.takeKey(), chr('x'));
    EXPECT_EQ(decoder.takeKey(), scan(scan::left));
    EXPECT_EQ(decoder.takeKey(), chr('y'));
    decoder.clear();
    EXPECT_EQ(decoder.replies().cursorStyle, 6);
    EXPECT_TRUE(decoder.replies().deviceAttributes);
}

// An answer counts only while it is owed: asked for, once, and before the
// device attributes, which the terminal sends after the others. One that
// comes unasked, late or again is swallowed and changes nothing.
TEST(KeyDecoderReplies, AnAnswerCountsOnlyWhileItIsOwed) {
    const std::string style = "\x1bP1$r6 q\x1b\\", other = "\x1bP1$r4 q\x1b\\";
    const std::string attributes = "\x1b[?62;22c", level = "\x1b[>4;2m";
    const DecoderSettings both{.modifyOtherKeys = true, .queried = true};
    struct Case {
        const char* name;
        DecoderSettings settings;
        std::string answers;
        std::optional<int> cursorStyle;
        bool deviceAttributes;
        KeyText backspaceByte;  // what a bare 8 is then
    };
    // clang-format off
    const Case cases[] = {
        {"all in order", both, level + style + attributes, 6, true, chr(127)},
        {"nothing asked", {.queried = false}, level + style + attributes, std::nullopt, false,
         chr(backspace)},
        {"modifyOtherKeys not asked", queried, level + style + attributes, 6, true,
         chr(backspace)},
        {"no queries sent", {.modifyOtherKeys = true, .queried = false},
         level + style + attributes, std::nullopt, false, chr(backspace)},
        {"the level after the attributes", both, style + attributes + level, 6, true,
         chr(backspace)},
        {"the style after the attributes", both, attributes + style, std::nullopt, true,
         chr(backspace)},
        {"a second style", both, style + other + attributes, 6, true, chr(backspace)},
        {"a second level", both, "\x1b[>4;1m" + level + attributes, std::nullopt, true,
         chr(backspace)},
        {"a level no terminal has", both, "\x1b[>4;9m" + attributes, std::nullopt, true,
         chr(backspace)},
        {"attributes of another form", both, "\x1b[?62:1c" + style, 6, false, chr(backspace)},
    };
    // clang-format on
    for (const Case& c : cases) {
        KeyDecoder decoder(c.settings);
        decoder.feed(c.answers, 0);
        decoder.feed("\b", 1000);
        EXPECT_EQ(decoder.takeKey(), c.backspaceByte) << c.name;
        EXPECT_FALSE(decoder.hasKey()) << c.name;
        EXPECT_EQ(decoder.replies().cursorStyle, c.cursorStyle) << c.name;
        EXPECT_EQ(decoder.replies().deviceAttributes, c.deviceAttributes) << c.name;
    }
}

// ----- Answers owed, with their time and deadline ------------------------------

// The queries went out at 0; their answers are owed until 1,500 ms.
constexpr Millis sent = 0, owedUntil = 1500;

struct Answered {
    Keys keys;
    TerminalReplies replies;
    bool owed;
};

Answered answered(const std::vector<Read>& reads, DecoderSettings settings = {}) {
    KeyDecoder decoder(std::move(settings));
    decoder.expectReplies(sent, owedUntil);
    for (const Read& read : reads) decoder.feed(read.bytes, read.at);
    decoder.expire(reads.back().at + 2 * owedUntil);
    Keys keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    return {keys, decoder.replies(), decoder.repliesOwed()};
}

// While answers are owed, one whose bytes a link split (after its ESC, its
// CSI, its marker, inside its parameters, after DCS or inside ST) is still
// that answer when its rest comes well after the wait of a key.
TEST(KeyDecoderReplies, AnAnswerOwedIsWholeHoweverItsBytesAreSplit) {
    const std::string attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    const std::string style = "\x1bP1$r2 q\x1b\\", level = "\x1b[>4;2m";
    for (const std::string& answer : {attributes, style + attributes, level + attributes}) {
        for (std::size_t at = 1; at < answer.size(); ++at) {
            const Answered got =
                answered({{"a" + answer.substr(0, at), 10}, {answer.substr(at) + "b", 10 + 4 * sequenceWait}},
                    {.modifyOtherKeys = true});
            const std::string name = testing::PrintToString(answer) + " cut at " + std::to_string(at);
            EXPECT_EQ(got.keys, (Keys{chr('a'), chr('b')})) << name;
            EXPECT_TRUE(got.replies.deviceAttributes) << name;
            const bool styled = answer.starts_with(style), levelled = answer.starts_with(level);
            EXPECT_EQ(got.replies.cursorStyle, styled ? std::optional(2) : std::nullopt) << name;
            EXPECT_EQ(got.replies.modifyOtherKeys, levelled ? std::optional(2) : std::nullopt) << name;
        }
    }
}

// A key typed while an answer's bytes pass is a key, and the answer stays
// whole around it.
TEST(KeyDecoderReplies, AKeyTypedInsideAnAnswerIsStillAKey) {
    struct Case {
        const char* name;
        std::vector<Read> reads;
        Keys keys;
        std::optional<int> cursorStyle;
    };
    // clang-format off
    const Case cases[] = {
        {"a letter inside the attributes", {{"\x1b[?62;2", 10}, {"x", 20}, {"2c", 30}},
         {chr('x')}, std::nullopt},
        {"Enter, Ctrl+C and a blank", {{"\x1b[?6", 10}, {"\r\x03 ", 20}, {"2;22c", 30}},
         {chr(keys::enter), chr(ctrlC), chr(' ')}, std::nullopt},
        {"Backspace inside the level", {{"\x1b[>4;", 10}, {"\x7f", 20}, {"2m\x1b[?6c", 30}},
         {chr(backspace)}, std::nullopt},
        {"Enter inside the cursor style", {{"\x1bP1$r", 10}, {"\r", 20}, {"4 q\x1b\\\x1b[?6c", 30}},
         {chr(keys::enter)}, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Answered got = answered(c.reads, {.modifyOtherKeys = true});
        EXPECT_EQ(got.keys, c.keys) << c.name;
        EXPECT_TRUE(got.replies.deviceAttributes) << c.name;
        EXPECT_EQ(got.replies.cursorStyle, c.cursorStyle) << c.name;
    }
}

// An answer's start waits for its rest only while answers are owed: up to
// their deadline, and not once the device attributes that close them came.
// ESC alone waits so too, and is the Esc key where no answer follows.
TEST(KeyDecoderReplies, AnAnswersStartWaitsOnlyWhileAnswersAreOwed) {
    const std::string attributes = "\x1b[?62;22c";
    // clang-format off
    const ReadsCase cases[] = {
        {"after the attributes came", {{attributes, 10}, {"\x1b[?6", 20}, {"2;22cx", 200}},
         {chr('2'), chr(';'), chr('2'), chr('2'), chr('c'), chr('x')}},
        {"after the deadline", {{"\x1b[?6", owedUntil}, {"2;22cx", owedUntil + 200}},
         {chr('2'), chr(';'), chr('2'), chr('2'), chr('c'), chr('x')}},
        {"Esc, then the attributes", {{"\x1b", 10}, {attributes + "x", 400}}, {chr(escape), chr('x')}},
        {"Esc, and no answer", {{"\x1b", 10}, {"", owedUntil}, {"x", owedUntil + 1}},
         {chr(escape), chr('x')}},
        {"Alt+P, and no answer", {{"\x1bP", 10}, {"", owedUntil}, {"x", owedUntil + 1}},
         {scan(25), chr('x')}},
    };
    // clang-format on
    for (const ReadsCase& c : cases) EXPECT_EQ(answered(c.reads).keys, c.keys) << c.name;
    KeyDecoder decoder;
    decoder.expectReplies(sent, owedUntil);
    decoder.feed("\x1b", 10);
    EXPECT_EQ(decoder.deadline(), owedUntil);
    EXPECT_TRUE(decoder.repliesOwed());
    decoder.feed(attributes, 20);
    EXPECT_FALSE(decoder.repliesOwed());
    decoder.expectReplies(30, 30 + owedUntil);  // the queries that follow
    EXPECT_TRUE(decoder.repliesOwed());
    decoder.expire(30 + owedUntil);
    EXPECT_FALSE(decoder.repliesOwed());
}

// Where the queries' time is not known, an answer's bytes come in one
// write: split after its ESC by longer than the Esc wait it is, as far as
// anyone can tell, Esc and typed characters; right after an Esc the player
// pressed, it is that Esc and no more.
TEST(KeyDecoderReplies, AnAnswerIsOneOnlyWhenItsBytesCameTogether) {
    EXPECT_EQ(decode({{"\x1b[?62", 0}, {"c", sequenceWait - 1}}, queried).keys, Keys{});
    EXPECT_EQ(decode({{"\x1b", 0}, {"[?6c", escapeWait}}, queried).keys,
        (Keys{chr(escape), chr('['), chr('?'), chr('6'), chr('c')}));
    EXPECT_EQ(decode({{"\x1b", 0}, {"\x1b[?62;22c", 10}, {"", 1000}}, queried).keys, Keys{chr(escape)});
    EXPECT_EQ(decode({{"\x1b\x1bP1$r2 q\x1b\\", 0}, {"", 1000}}, queried).keys, Keys{chr(escape)});
}

}  // namespace
}  // namespace carryon
