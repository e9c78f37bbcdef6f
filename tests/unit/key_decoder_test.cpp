#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys;
using Millis = KeyDecoder::Millis;
using Keys = std::vector<KeyText>;

constexpr Millis escapeWait = KeyDecoder::escapeWait;
constexpr Millis sequenceWait = KeyDecoder::sequenceWait;

KeyText scan(unsigned code) { return scanKey(code); }
KeyText chr(unsigned code) { return charKey(code); }

// Bytes that arrive together, and when.
struct Read {
    std::string bytes;
    Millis at;
};

struct Decoded {
    Keys keys;
    bool waiting;  // a partial sequence is still pending
};

Decoded decode(const std::vector<Read>& reads, DecoderSettings settings = {}) {
    KeyDecoder decoder(settings);
    for (const Read& read : reads) decoder.feed(read.bytes, read.at);
    Keys keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    return {keys, decoder.deadline().has_value()};
}

Decoded whole(const std::string& bytes, DecoderSettings settings = {}) {
    return decode({{bytes, 0}}, settings);
}

// Each byte in a read of its own, `gap` after the one before. The bytes
// before `from` come together in the first read.
Decoded byteByByte(const std::string& bytes, Millis gap, std::size_t from = 1) {
    std::vector<Read> reads{{bytes.substr(0, from), 0}};
    for (std::size_t i = from; i < bytes.size(); ++i)
        reads.push_back({bytes.substr(i, 1), gap * static_cast<Millis>(i - from + 1)});
    return decode(reads);
}

// The keys of bytes typed one by one as plain characters.
Keys typedAsCharacters(const std::string& bytes) {
    Keys keys;
    for (char c : bytes) keys.push_back(codeOf(c) == 127 ? chr(backspace) : chr(codeOf(c)));
    return keys;
}

// ----- Every key form terminals send ---------------------------------------

struct KeyForm {
    const char* name;
    std::string bytes;
    KeyText key;
};

const std::vector<KeyForm>& keyForms() {
    static const std::vector<KeyForm> forms = {
        // Arrows, normal and application mode.
        {"Up CSI", "\x1b[A", scan(scan::up)},
        {"Down CSI", "\x1b[B", scan(scan::down)},
        {"Right CSI", "\x1b[C", scan(scan::right)},
        {"Left CSI", "\x1b[D", scan(scan::left)},
        {"Up SS3", "\x1bOA", scan(scan::up)},
        {"Down SS3", "\x1bOB", scan(scan::down)},
        {"Right SS3", "\x1bOC", scan(scan::right)},
        {"Left SS3", "\x1bOD", scan(scan::left)},
        // Home and End in the four dialects.
        {"Home CSI H", "\x1b[H", scan(scan::home)},
        {"End CSI F", "\x1b[F", scan(scan::end)},
        {"Home SS3 H", "\x1bOH", scan(scan::home)},
        {"End SS3 F", "\x1bOF", scan(scan::end)},
        {"Home CSI 1~", "\x1b[1~", scan(scan::home)},
        {"End CSI 4~", "\x1b[4~", scan(scan::end)},
        {"Home CSI 7~", "\x1b[7~", scan(scan::home)},
        {"End CSI 8~", "\x1b[8~", scan(scan::end)},
        // The tilde keys.
        {"Insert", "\x1b[2~", scan(scan::insert)},
        {"Delete", "\x1b[3~", scan(scan::del)},
        {"Page Up", "\x1b[5~", scan(scan::pageUp)},
        {"Page Down", "\x1b[6~", scan(scan::pageDown)},
        // Function keys.
        {"F1 SS3", "\x1bOP", scan(59)},
        {"F2 SS3", "\x1bOQ", scan(60)},
        {"F3 SS3", "\x1bOR", scan(61)},
        {"F4 SS3", "\x1bOS", scan(62)},
        {"F1 CSI 11~", "\x1b[11~", scan(59)},
        {"F2 CSI 12~", "\x1b[12~", scan(60)},
        {"F3 CSI 13~", "\x1b[13~", scan(61)},
        {"F4 CSI 14~", "\x1b[14~", scan(62)},
        {"F5 CSI 15~", "\x1b[15~", scan(63)},
        {"F6", "\x1b[17~", scan(64)},
        {"F7", "\x1b[18~", scan(65)},
        {"F8", "\x1b[19~", scan(66)},
        {"F9", "\x1b[20~", scan(67)},
        {"F10", "\x1b[21~", scan(68)},
        {"F11", "\x1b[23~", scan(133)},
        {"F12", "\x1b[24~", scan(134)},
        {"F1 Linux", "\x1b[[A", scan(59)},
        {"F2 Linux", "\x1b[[B", scan(60)},
        {"F3 Linux", "\x1b[[C", scan(61)},
        {"F4 Linux", "\x1b[[D", scan(62)},
        {"F5 Linux", "\x1b[[E", scan(63)},
        // xterm's modified keys: m = 5 is Ctrl.
        {"Ctrl+Left", "\x1b[1;5D", scan(scan::ctrlLeft)},
        {"Ctrl+Right", "\x1b[1;5C", scan(scan::ctrlRight)},
        {"Ctrl+Home", "\x1b[1;5H", scan(scan::ctrlHome)},
        {"Ctrl+End", "\x1b[1;5F", scan(scan::ctrlEnd)},
        {"Ctrl+Page Down", "\x1b[6;5~", scan(scan::ctrlPageDown)},
        {"Alt+Up", "\x1b[1;3A", scan(scan::altUp)},
        {"Shift+F1", "\x1b[1;2P", scan(scan::shiftF1)},
        {"Ctrl+F5", "\x1b[15;5~", scan(scan::ctrlF1 + 4)},
        // rxvt: SS3 lower-case letters, and ^ $ @ as the final byte.
        {"Ctrl+Left rxvt", "\x1bOd", scan(scan::ctrlLeft)},
        {"Ctrl+Right rxvt", "\x1bOc", scan(scan::ctrlRight)},
        {"Ctrl+Home rxvt", "\x1b[7^", scan(scan::ctrlHome)},
        {"Ctrl+End rxvt", "\x1b[8^", scan(scan::ctrlEnd)},
        {"Ctrl+Page Down rxvt", "\x1b[6^", scan(scan::ctrlPageDown)},
        {"Shift+Home rxvt", "\x1b[7$", scan(scan::home)},
        {"Shift+End rxvt", "\x1b[8$", scan(scan::end)},
        {"Shift+Delete rxvt", "\x1b[3$", scan(scan::del)},
        {"Shift+F11 rxvt", "\x1b[23$", scan(scan::shiftF11)},
        {"Ctrl+Shift+Home rxvt", "\x1b[7@", scan(scan::ctrlHome)},
        {"Ctrl+Shift+Page Down rxvt", "\x1b[6@", scan(scan::ctrlPageDown)},
        // Shift+Tab, and Alt with a key.
        {"Shift+Tab", "\x1b[Z", scan(scan::shiftTab)},
        {"Alt+x", "\x1bx", scan(45)},
        {"Alt+X", "\x1bX", scan(45)},
        {"Alt+1", "\x1b" "1", scan(120)},
        {"Alt+Enter", "\x1b\r", scan(scan::altEnter)},
        {"Alt+Tab", "\x1b\t", scan(scan::altTab)},
        {"Alt+Backspace", "\x1b\x7f", scan(scan::altBackspace)},
    };
    return forms;
}

TEST(KeyDecoderForms, EachFormFedWholeGivesItsKeyAtOnce) {
    for (const KeyForm& form : keyForms()) {
        const Decoded got = whole(form.bytes);
        EXPECT_EQ(got.keys, Keys{form.key}) << form.name;
        EXPECT_FALSE(got.waiting) << form.name;
    }
}

TEST(KeyDecoderForms, EachFormSplitIntoReadsShorterThanTheEscWaitDecodesTheSame) {
    for (const KeyForm& form : keyForms()) {
        const Decoded got = byteByByte(form.bytes, escapeWait - 1);
        EXPECT_EQ(got.keys, Keys{form.key}) << form.name;
        EXPECT_FALSE(got.waiting) << form.name;
    }
}

// ESC followed by nothing for the Esc wait is the Esc key; what comes after
// is read afresh, as keys typed after Esc.
TEST(KeyDecoderForms, AGapLongerThanTheEscWaitAfterEscGivesEscThenTheRestAsKeys) {
    for (const KeyForm& form : keyForms()) {
        const std::string rest = form.bytes.substr(1);
        const Decoded got = decode({{"\x1b", 0}, {rest, escapeWait + 1}});
        Keys expected{chr(escape)};
        for (const KeyText& key : typedAsCharacters(rest)) expected.push_back(key);
        EXPECT_EQ(got.keys, expected) << form.name;
        EXPECT_FALSE(got.waiting) << form.name;
    }
}

// Once ESC [ or ESC O has come, the rest of the key may lag far behind
// (over ssh): pauses longer than the Esc wait between its bytes still give
// the key, never its letters.
TEST(KeyDecoderForms, LongPausesInsideACsiOrSs3SequenceStillGiveTheKey) {
    constexpr Millis pause = sequenceWait - 1;
    static_assert(pause > escapeWait);
    for (const KeyForm& form : keyForms()) {
        if (form.bytes.size() < 3 || (form.bytes[1] != '[' && form.bytes[1] != 'O')) continue;
        const Decoded got = byteByByte(form.bytes, pause, 2);
        EXPECT_EQ(got.keys, Keys{form.key}) << form.name;
        EXPECT_FALSE(got.waiting) << form.name;
    }
}

// After the longer wait even ESC [ is over: it was Alt+[, and the bytes after
// it are typed characters (as when a player presses Alt+[ and then types).
TEST(KeyDecoderForms, ASequenceIntroducerAloneForTheSequenceWaitIsAltWithThatKey) {
    EXPECT_EQ(decode({{"\x1b[", 0}, {"A", sequenceWait}}).keys, (Keys{scan(26), chr('A')}));
    EXPECT_EQ(decode({{"\x1bO", 0}, {"A", sequenceWait}}).keys, (Keys{scan(24), chr('A')}));
    // A sequence cut short after its parameters gives nothing at all.
    EXPECT_EQ(decode({{"\x1b[1;5", 0}, {"x", sequenceWait}}).keys, Keys{chr('x')});
}

TEST(KeyDecoderForms, ManyKeysInOneReadAllDecodeInOrder) {
    std::string all;
    Keys expected;
    for (const KeyForm& form : keyForms()) {
        all += form.bytes;
        expected.push_back(form.key);
    }
    all += "z";
    expected.push_back(chr('z'));
    EXPECT_EQ(whole(all).keys, expected);
}

// ----- Single bytes ---------------------------------------------------------

TEST(KeyDecoderBytes, ControlBytesGiveTheirCodes) {
    struct Case {
        const char* name;
        std::string bytes;
        unsigned char erase;
        KeyText key;
    };
    const Case cases[] = {
        {"DEL is Backspace", "\x7f", 127, chr(backspace)},
        {"BS is Backspace", "\b", 127, chr(backspace)},
        {"the terminal's own erase character", "\x1f", 0x1f, chr(backspace)},
        {"DEL with another erase character", "\x7f", 0x1f, chr(backspace)},
        {"BS with another erase character", "\b", 0x1f, chr(backspace)},
        {"code 31 when it is not the erase character", "\x1f", 127, chr(ctrlMinus)},
        {"Enter", "\r", 127, chr(keys::enter)},
        {"Ctrl+J", "\n", 127, chr(ctrlJ)},
        {"Tab", "\t", 127, chr(tab)},
        {"Ctrl+C", "\x03", 127, chr(ctrlC)},
        {"Ctrl+Z", "\x1a", 127, chr(26)},
        {"NUL is Ctrl+2, no character", std::string(1, '\0'), 127, scan(scan::ctrl2)},
        {"a letter", "q", 127, chr('q')},
    };
    for (const Case& c : cases) {
        const Decoded got = whole(c.bytes, {.erase = c.erase});
        EXPECT_EQ(got.keys, Keys{c.key}) << c.name;
        EXPECT_FALSE(got.waiting) << c.name;
    }
}

TEST(KeyDecoderBytes, WithoutUtf8EachHighByteIsItsOwnCode) {
    const DecoderSettings bytes{.utf8 = false};
    EXPECT_EQ(whole("\xe9\x82\xff", bytes).keys, (Keys{chr(0xe9), chr(0x82), chr(0xff)}));
    EXPECT_EQ(whole("\xc3\xa9", bytes).keys, (Keys{chr(0xc3), chr(0xa9)}));
    EXPECT_FALSE(whole("\xc3", bytes).waiting);
}

TEST(KeyDecoderBytes, KeypadInApplicationModeTypesItsCharacters) {
    const std::string letters = "pqrstuvwxyMjklmnoX";
    const std::string typed = "0123456789\r*+,-./=";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string bytes = std::string("\x1bO") + letters[i];
        EXPECT_EQ(whole(bytes).keys, Keys{chr(codeOf(typed[i]))}) << bytes;
        EXPECT_EQ(byteByByte(bytes, escapeWait - 1).keys, Keys{chr(codeOf(typed[i]))}) << bytes;
    }
}

// ----- Esc and timing --------------------------------------------------------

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
    EXPECT_EQ(whole("\x1b\x1b" "x").keys, (Keys{chr(escape), scan(45)}));
    EXPECT_EQ(whole("\x1b\x1b\r").keys, (Keys{chr(escape), scan(scan::altEnter)}));
    EXPECT_EQ(decode({{"\x1b\x1b\x1b", 0}, {"", escapeWait}}).keys,
              (Keys{chr(escape), chr(escape), chr(escape)}));
    EXPECT_EQ(decode({{"\x1b\x1b[", 0}, {"", sequenceWait}}).keys, (Keys{chr(escape), scan(26)}));
}

// rxvt sends Alt with a key that has a sequence as ESC and the sequence.
TEST(KeyDecoderTiming, EscBeforeASequenceIsAltWithItsKey) {
    struct Case {
        std::string bytes;
        KeyText key;
    };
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
    };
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
    const Case cases[] = {
        {"\x1b", {chr(escape)}},
        {"\x1b[", {scan(26)}},         // Alt+[
        {"\x1bO", {scan(24)}},         // Alt+O
        {"\x1b[1;", {}},               // cut short: nothing
        {"\x1b[[", {}},
        {"\xc3", {}},
    };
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

// ----- Sequences that are not keys --------------------------------------------

// Swallowed whole as the unknown key, whatever comes; the key after them is
// intact.
TEST(KeyDecoderUnknown, UnknownSequencesAreSwallowedWhole) {
    const std::string longParameters = "\x1b[" + std::string(200, '1') + "~";
    const std::string longLinux = "\x1b[" + std::string(40, ';') + "A";
    const std::vector<std::pair<const char*, std::string>> sequences = {
        {"private marker (a device attributes reply)", "\x1b[?1;2c"},
        {"private marker >", "\x1b[>0;276;0c"},
        {"intermediate byte", "\x1b[0 q"},
        {"three parameters", "\x1b[1;5;9~"},
        {"unknown tilde number", "\x1b[99~"},
        {"unknown final letter", "\x1b[1;5u"},
        {"number with a letter final", "\x1b[2A"},
        {"Meta modifier", "\x1b[1;9D"},
        {"Ctrl+Alt modifier", "\x1b[1;7D"},
        {"over-long parameters", longParameters},
        {"over-long before a letter", longLinux},
        {"too many digits for a number", "\x1b[99999999999999999999~"},
        {"SGR mouse press", "\x1b[<0;12;5M"},
        {"SGR mouse release", "\x1b[<0;12;5m"},
        {"urxvt mouse", "\x1b[32;12;5M"},
        {"X10 mouse", "\x1b[M !!"},
        {"X10 mouse far right", "\x1b[M#\xff\x7f"},
        {"bracketed paste start", "\x1b[200~"},
        {"focus in", "\x1b[I"},
        {"Linux console with a letter past F5", "\x1b[[Z"},
        {"SS3 with an unknown letter", "\x1bOz"},
        {"rxvt ^ without a number", "\x1b[^"},
    };
    for (const auto& [name, bytes] : sequences) {
        const Keys expected{scan(scan::unknown), chr('x')};
        EXPECT_EQ(whole(bytes + "x").keys, expected) << name;
        EXPECT_EQ(byteByByte(bytes + "x", escapeWait - 1).keys, expected) << name;
    }
}

// The unfinished sequence is dropped and the new ESC starts the next key.
TEST(KeyDecoderUnknown, ANewEscInsideASequenceStartsANewOne) {
    for (const char* start : {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1b[?1"}) {
        EXPECT_EQ(whole(std::string(start) + "\x1b[D").keys, Keys{scan(scan::left)}) << start;
        EXPECT_EQ(whole(std::string(start) + "\x1b" "x").keys, Keys{scan(45)}) << start;
    }
}

TEST(KeyDecoderUnknown, AControlByteInsideASequenceIsNotLost) {
    for (const char* start : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x96"}) {
        EXPECT_EQ(whole(std::string(start) + "\x03").keys, Keys{chr(ctrlC)}) << start;
        EXPECT_EQ(whole(std::string(start) + "\r").keys, Keys{chr(keys::enter)}) << start;
        EXPECT_FALSE(whole(std::string(start) + "\x03").waiting) << start;
    }
}

// ----- UTF-8 -------------------------------------------------------------------

TEST(KeyDecoderUtf8, CharactersEnterAsTheirCodePageCodes) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"\xc3\xa9", {chr(130)}},                  // é
        {"\xc3\x84", {chr(142)}},                  // Ä
        {"\xc3\x9f", {chr(225)}},                  // ß
        {"\xc2\xbd", {chr(171)}},                  // ½
        {"\xe2\x96\x91", {chr(176)}},              // ░
        {"\xc2\xa0", {chr(255)}},                  // no-break space
        {"\xe2\x8c\x82", {chr(127)}},              // ⌂, an ordinary character
        {"\xe2\x82\xac", {}},                      // € is not on the page
        {"\xe4\xb8\xad", {}},                      // 中
        {"\xf0\x9f\x98\x80", {}},                  // an emoji
        // The page's pictures for the control codes are not control keys:
        // § is not Ctrl+U, ♥ not Ctrl+C, ← not Esc, ♪ not Enter.
        {"\xc2\xa7", {}},
        {"\xe2\x99\xa5", {}},
        {"\xe2\x86\x90", {}},
        {"\xe2\x99\xaa", {}},
    };
    for (const Case& c : cases) {
        Keys expected = c.keys;
        expected.push_back(chr('x'));
        EXPECT_EQ(whole(c.bytes + "x").keys, expected) << c.bytes;
        EXPECT_EQ(byteByByte(c.bytes + "x", sequenceWait - 1).keys, expected) << c.bytes;
    }
}

// Broken UTF-8 is dropped, and the next good key is never eaten by it.
TEST(KeyDecoderUtf8, BrokenCharactersAreDroppedAndTheNextKeySurvives) {
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"overlong 2-byte NUL", "\xc0\x80"},
        {"overlong 2-byte", "\xc1\xbf"},
        {"overlong 3-byte", "\xe0\x80\xaf"},
        {"overlong 4-byte", "\xf0\x80\x80\xaf"},
        {"surrogate low end", "\xed\xa0\x80"},
        {"surrogate high end", "\xed\xbf\xbf"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"never a lead byte", "\xf8\x88\x80\x80\x80"},
        {"0xFF", "\xff"},
        {"stray continuation", "\x80"},
        {"stray continuations", "\xbf\xbf\xbf"},
        {"truncated 2-byte", "\xc3"},
        {"truncated 3-byte", "\xe2\x96"},
        {"truncated 4-byte", "\xf0\x9f\x98"},
        {"two leads", "\xc3\xc3"},
    };
    for (const auto& [name, bytes] : broken) {
        for (const char* next : {"a", "\xc3\xa9", "\x1b[D", "\r"}) {
            const Keys expected = whole(next).keys;
            EXPECT_EQ(whole(bytes + next).keys, expected) << name;
            EXPECT_FALSE(whole(bytes + next).waiting) << name;
        }
    }
}

TEST(KeyDecoderUtf8, ATruncatedCharacterAtTheEndOfAReadWaitsThenIsDropped) {
    EXPECT_TRUE(whole("\xc3").waiting);
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", sequenceWait - 1}}).keys, Keys{chr(130)});
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", sequenceWait}}).keys, Keys{});
    EXPECT_EQ(decode({{"\xc3", 0}, {"a", sequenceWait}}).keys, Keys{chr('a')});
}

TEST(KeyDecoderUtf8, AltWithANonAsciiCharacterIsEscThenTheCharacter) {
    EXPECT_EQ(whole("\x1b\xc3\xa9").keys, (Keys{chr(escape), chr(130)}));
}

// ----- clear --------------------------------------------------------------------

TEST(KeyDecoderClear, ClearDropsKeysAndAPartialSequence) {
    KeyDecoder decoder;
    decoder.feed("ab\x1b[1;", 0);
    decoder.clear();
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("5D", 1);
    EXPECT_EQ(decoder.takeKey(), chr('5'));
    decoder.clear();
    decoder.feed("\xa9", 2);  // the continuation of nothing
    EXPECT_FALSE(decoder.hasKey());
}

} // namespace
} // namespace carryon
