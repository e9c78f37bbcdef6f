#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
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
    KeyDecoder decoder(std::move(settings));
    for (const Read& read : reads) decoder.feed(read.bytes, read.at);
    Keys keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    return {keys, decoder.deadline().has_value()};
}

// A case of reads and the keys they give.
struct ReadsCase {
    const char* name;
    std::vector<Read> reads;
    Keys keys;
};

Decoded whole(const std::string& bytes, DecoderSettings settings = {}) {
    return decode({{bytes, 0}}, std::move(settings));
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
    for (char c : bytes) {
        const unsigned code = codeOf(c);
        keys.push_back(code == 127 ? chr(backspace) : code == 0 ? scan(scan::ctrl2) : chr(code));
    }
    return keys;
}

// ----- Every key form terminals send ---------------------------------------

struct KeyForm {
    const char* name;
    std::string bytes;
    KeyText key;
};

// NOLINTNEXTLINE(readability-function-size): a table of data, not steps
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
        {"Alt+Q", "\x1bQ", scan(16)},
        {"Alt+1", "\x1b" "1", scan(120)},
        {"Alt+Enter", "\x1b\r", scan(scan::altEnter)},
        {"Alt+Tab", "\x1b\t", scan(scan::altTab)},
        {"Alt+Backspace", "\x1b\x7f", scan(scan::altBackspace)},
        // Ctrl+Alt with a letter: ESC and the control code, a key the PC
        // has no code for.
        {"Ctrl+Alt+a", "\x1b\x01", scan(scan::unknown)},
        {"Ctrl+Alt+c", "\x1b\x03", scan(scan::unknown)},
        {"Ctrl+Alt+Space", std::string("\x1b\0", 2), scan(scan::unknown)},
        // konsole: SS3 with the modifier parameter.
        {"Shift+F1 konsole", "\x1bO2P", scan(scan::shiftF1)},
        {"Ctrl+F4 konsole", "\x1bO5S", scan(scan::ctrlF1 + 3)},
        {"Ctrl+Right SS3 5C", "\x1bO5C", scan(scan::ctrlRight)},
        // st in its normal keypad mode.
        {"Insert st", "\x1b[4h", scan(scan::insert)},
        {"Shift+Insert st", "\x1b[4l", scan(scan::insert)},
        {"Ctrl+Insert st", "\x1b[L", scan(scan::ctrlInsert)},
        {"Delete st", "\x1b[P", scan(scan::del)},
        {"Shift+Delete st", "\x1b[2K", scan(scan::del)},
        {"Ctrl+Delete st", "\x1b[M", scan(scan::ctrlDelete)},
        {"Ctrl+End st", "\x1b[J", scan(scan::ctrlEnd)},
        {"Shift+End st", "\x1b[K", scan(scan::end)},
        {"Shift+Home st", "\x1b[2J", scan(scan::home)},
        // xterm's modifyOtherKeys (and tmux's extended keys).
        {"Ctrl+Enter", "\x1b[27;5;13~", chr(ctrlJ)},
        {"Ctrl+Minus", "\x1b[27;5;45~", chr(ctrlMinus)},
        {"Ctrl+6", "\x1b[27;5;54~", chr(ctrl6)},
        {"Ctrl+Backspace", "\x1b[27;5;127~", chr(127)},
        {"Ctrl+a", "\x1b[27;5;97~", chr(1)},
        {"Ctrl+Shift+A", "\x1b[27;6;65~", chr(1)},
        {"Ctrl+[", "\x1b[27;5;91~", chr(escape)},
        {"Ctrl+Space", "\x1b[27;5;32~", scan(scan::ctrl2)},
        {"Ctrl+@", "\x1b[27;6;64~", scan(scan::ctrl2)},
        {"Ctrl+Backslash", "\x1b[27;5;92~", chr(ctrlBackslash)},
        {"Ctrl+Shift+Minus", "\x1b[27;6;95~", chr(ctrlMinus)},
        {"Shift+Enter", "\x1b[27;2;13~", chr(keys::enter)},
        {"Shift+Tab modifyOtherKeys", "\x1b[27;2;9~", scan(scan::shiftTab)},
        {"Alt+a modifyOtherKeys", "\x1b[27;3;97~", scan(30)},
        {"Ctrl+Alt+a modifyOtherKeys", "\x1b[27;7;97~", scan(scan::unknown)},
        {"Ctrl+1, no PC code", "\x1b[27;5;49~", scan(scan::unknown)},
        {"Ctrl+period, no PC code", "\x1b[27;5;46~", scan(scan::unknown)},
        // The kitty keyboard protocol.
        {"Esc kitty", "\x1b[27u", chr(escape)},
        {"Ctrl+Enter kitty", "\x1b[13;5u", chr(ctrlJ)},
        {"Ctrl+Minus kitty", "\x1b[45;5u", chr(ctrlMinus)},
        {"Ctrl+Backspace kitty", "\x1b[127;5u", chr(127)},
        {"Ctrl+c kitty", "\x1b[99;5u", chr(ctrlC)},
        {"Ctrl+a with Caps Lock", "\x1b[97;69u", chr(1)},
        {"Ctrl+Shift+a with its shifted key", "\x1b[97:65;6u", chr(1)},
        {"Shift+a kitty", "\x1b[97;2u", chr('A')},
        {"Alt+x kitty", "\x1b[120;3u", scan(45)},
        {"Alt+Enter kitty", "\x1b[13;3u", scan(scan::altEnter)},
        {"Alt+Esc kitty", "\x1b[27;3u", scan(1)},
        {"Ctrl+Tab kitty", "\x1b[9;5u", scan(148)},
        {"Ctrl+Alt+x kitty", "\x1b[120;7u", scan(scan::unknown)},
        {"Super+a kitty", "\x1b[97;9u", chr('a')},
        {"e acute kitty", "\x1b[233u", chr(130)},
        {"keypad 0 kitty", "\x1b[57399u", chr('0')},
        {"keypad Enter kitty", "\x1b[57414u", chr(keys::enter)},
        {"keypad Left kitty", "\x1b[57417u", scan(scan::left)},
        {"keypad Insert kitty", "\x1b[57425u", scan(scan::insert)},
        {"keypad Delete kitty", "\x1b[57426u", scan(scan::del)},
        {"keypad Ctrl+End kitty", "\x1b[57424;5u", scan(scan::ctrlEnd)},
        {"keypad centre kitty", "\x1b[57427u", scan(scan::keypad5)},
        {"F3 kitty", "\x1b[13~", scan(61)},
        // tmux 3.3a's extended keys (asked with modifyOtherKeys, answered in
        // the kitty protocol's form, whatever the decoder was told).
        {"Ctrl+Enter tmux", "\x1b[13;5u", chr(ctrlJ)},
        {"Ctrl+Minus tmux", "\x1b[45;5u", chr(ctrlMinus)},
        {"Ctrl+6 tmux", "\x1b[54;5u", chr(ctrl6)},
        {"Shift+Tab tmux", "\x1b[9;2u", scan(scan::shiftTab)},
        {"Ctrl+Tab tmux", "\x1b[9;5u", scan(148)},
        {"Ctrl+Backspace tmux", "\x1b[127;5u", chr(127)},
        {"CSI u without a key", "\x1b[u", scan(scan::unknown)},
        {"CSI u with only a modifier", "\x1b[;5u", scan(scan::unknown)},
        // Ctrl+Esc is Esc on the PC.
        {"Ctrl+Esc modifyOtherKeys", "\x1b[27;5;27~", chr(escape)},
        {"Ctrl+Esc kitty", "\x1b[27;5u", chr(escape)},
        // rxvt and the Linux console: Shift+F3 to Shift+F10 are F13 to F20.
        {"Shift+F3 rxvt", "\x1b[25~", scan(scan::shiftF1 + 2)},
        {"Shift+F4 rxvt", "\x1b[26~", scan(scan::shiftF1 + 3)},
        {"Shift+F5 rxvt", "\x1b[28~", scan(scan::shiftF1 + 4)},
        {"Shift+F6 rxvt", "\x1b[29~", scan(scan::shiftF1 + 5)},
        {"Shift+F7 rxvt", "\x1b[31~", scan(scan::shiftF1 + 6)},
        {"Shift+F10 rxvt", "\x1b[34~", scan(scan::shiftF1 + 9)},
        {"Ctrl+Shift+F3 rxvt", "\x1b[25^", scan(scan::ctrlF1 + 2)},
        {"no F key at 27", "\x1b[27~", scan(scan::unknown)},
        {"no F key at 30", "\x1b[30~", scan(scan::unknown)},
        {"no F key at 35", "\x1b[35~", scan(scan::unknown)},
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

// A terminal writes a whole sequence at once: gaps just inside the
// sequence wait between its bytes still give the key, never its letters.
TEST(KeyDecoderForms, EachFormWithGapsJustInsideTheSequenceWaitStillGivesTheKey) {
    for (const KeyForm& form : keyForms()) {
        if (form.bytes.size() < 3 || (form.bytes[1] != '[' && form.bytes[1] != 'O')) continue;
        const Decoded got = byteByByte(form.bytes, sequenceWait - 1, 2);
        EXPECT_EQ(got.keys, Keys{form.key}) << form.name;
        EXPECT_FALSE(got.waiting) << form.name;
    }
}

// A longer gap ends the sequence: what came is the keys a person typed.
// ESC [ and ESC O alone are Alt+[ and Alt+Shift+O (where Alt is sent as an
// ESC prefix), and the key after them is a key of its own; a sequence cut
// short after its parameters is dropped, since nobody types that.
TEST(KeyDecoderTiming, AGapLongerThanTheSequenceWaitEndsTheSequence) {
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
    for (const ReadsCase& c : cases) {
        const Decoded got = decode(c.reads);
        EXPECT_EQ(got.keys, c.keys) << c.name;
        EXPECT_FALSE(got.waiting) << c.name;
    }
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

// ----- Modifier parameters -------------------------------------------------

// m is 1 + the bits held in every form. Caps Lock (64) and Num Lock (128)
// are states, and Meta or Super (8), Hyper (16) and kitty's Meta (32) have
// no PC code: with any of them a key is the key without them.
TEST(KeyDecoderModifiers, LockBitsAndKeysThePcLacksChangeNoKey) {
    struct Form {
        const char* name;
        std::string before, after;  // the bytes around m
        int m;
        KeyText key;
    };
    const Form forms[] = {
        {"Home", "\x1b[1;", "H", 1, scan(scan::home)},
        {"End", "\x1b[1;", "F", 1, scan(scan::end)},
        {"Left", "\x1b[1;", "D", 1, scan(scan::left)},
        {"Right", "\x1b[1;", "C", 1, scan(scan::right)},
        {"Shift+Up", "\x1b[1;", "A", 2, scan(scan::up)},
        {"Ctrl+Left", "\x1b[1;", "D", 5, scan(scan::ctrlLeft)},
        {"Ctrl+End", "\x1b[1;", "F", 5, scan(scan::ctrlEnd)},
        {"Alt+Up", "\x1b[1;", "A", 3, scan(scan::altUp)},
        {"Ctrl+Alt+Left", "\x1b[1;", "D", 7, scan(scan::unknown)},
        {"Delete", "\x1b[3;", "~", 1, scan(scan::del)},
        {"Insert", "\x1b[2;", "~", 1, scan(scan::insert)},
        {"Ctrl+Page Down", "\x1b[6;", "~", 5, scan(scan::ctrlPageDown)},
        {"Shift+F5", "\x1b[15;", "~", 2, scan(scan::shiftF1 + 4)},
        {"F1 with parameters", "\x1b[1;", "P", 1, scan(scan::f1)},
        {"Shift+F1 SS3", "\x1bO", "P", 2, scan(scan::shiftF1)},
        {"Ctrl+Right SS3", "\x1bO", "C", 5, scan(scan::ctrlRight)},
        {"Ctrl+a kitty", "\x1b[97;", "u", 5, chr(1)},
        {"Ctrl+Enter kitty", "\x1b[13;", "u", 5, chr(ctrlJ)},
        {"Alt+x kitty", "\x1b[120;", "u", 3, scan(45)},
        {"Shift+a kitty", "\x1b[97;", "u", 2, chr('A')},
        {"keypad Left kitty", "\x1b[57417;", "u", 1, scan(scan::left)},
        {"keypad 4 kitty", "\x1b[57403;", "u", 1, chr('4')},
        {"Ctrl+a modifyOtherKeys", "\x1b[27;", ";97~", 5, chr(1)},
        {"Alt+x modifyOtherKeys", "\x1b[27;", ";120~", 3, scan(45)},
        {"Ctrl+Backspace modifyOtherKeys", "\x1b[27;", ";127~", 5, chr(127)},
    };
    const std::pair<const char*, int> extras[] = {
        {"", 0},           {" with Caps Lock", 64}, {" with Num Lock", 128},
        {" with both locks", 192}, {" with Meta", 8}, {" with Hyper", 16},
        {" with kitty's Meta", 32}, {" with Super and Num Lock", 136},
    };
    for (const Form& form : forms) {
        for (const auto& [held, bits] : extras) {
            const std::string bytes = form.before + std::to_string(form.m + bits) + form.after;
            EXPECT_EQ(whole(bytes + "x").keys, (Keys{form.key, chr('x')})) << form.name << held;
        }
    }
}

// The kitty protocol's event type follows the modifier (CSI 97;1:3u). The
// game asks only for the flag that sends no events, but an event that
// comes is read as the protocol says: a key let go is no key at all, a
// repeat is the key again.
TEST(KeyDecoderModifiers, AKeyLetGoIsNoKeyAndARepeatIsTheKey) {
    struct Case {
        const char* name;
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"a pressed", "\x1b[97;1:1u", {chr('a')}},
        {"a repeated", "\x1b[97;1:2u", {chr('a')}},
        {"a let go", "\x1b[97;1:3u", {}},
        {"Ctrl+a let go with Num Lock", "\x1b[97;133:3u", {}},
        {"Enter let go", "\x1b[13;1:3u", {}},
        {"Left let go", "\x1b[1;1:3D", {}},
        {"Delete let go", "\x1b[3;1:3~", {}},
        {"Ctrl+Left repeated", "\x1b[1;5:2D", {scan(scan::ctrlLeft)}},
        {"keypad Home let go", "\x1b[57423;129:3u", {}},
        {"with its shifted key, let go", "\x1b[97:65;2:3u", {}},
    };
    for (const Case& c : cases) {
        Keys expected = c.keys;
        expected.push_back(chr('x'));
        EXPECT_EQ(whole(c.bytes + "x", {.kittyKeyboard = true}).keys, expected) << c.name;
        EXPECT_EQ(whole(c.bytes + "x").keys, expected) << c.name;
    }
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

// 8 is Backspace only where the terminal's Backspace may send it (its
// erase character or its described Backspace is 8); elsewhere it is only
// Ctrl+H, so ESC 8 is Ctrl+Alt+H, a key the PC has no code for. Where
// modifyOtherKeys was asked for and the terminal said it is on, Ctrl+H
// comes as a sequence and a bare 8 is Ctrl+Backspace.
TEST(KeyDecoderBytes, ByteEightIsBackspaceCtrlHOrCtrlBackspaceByTheTerminal) {
    const std::string confirmed = "\x1b[>4;2m", level1 = "\x1b[>4;1m";
    struct Case {
        const char* name;
        DecoderSettings settings;
        std::string before;  // the terminal's answer, read before the key
        std::string bytes;
        KeyText key;
    };
    const Case cases[] = {
        {"ESC 8, Backspace is 127", {}, "", "\x1b\b", scan(scan::unknown)},
        {"ESC 8, erase is 8", {.erase = 8}, "", "\x1b\b", scan(scan::altBackspace)},
        {"ESC 8, Backspace described as 8", {.backspace = 8}, "", "\x1b\b",
         scan(scan::altBackspace)},
        {"ESC 127 with erase 8", {.erase = 8}, "", "\x1b\x7f", scan(scan::altBackspace)},
        {"8, modifyOtherKeys never asked", {}, confirmed, "\b", chr(backspace)},
        {"8, asked, no answer", {.modifyOtherKeys = true}, "", "\b", chr(backspace)},
        {"8, asked, level 1 answered", {.modifyOtherKeys = true}, level1, "\b", chr(backspace)},
        {"8, asked and on", {.modifyOtherKeys = true}, confirmed, "\b", chr(127)},
        {"127, asked and on", {.modifyOtherKeys = true}, confirmed, "\x7f", chr(backspace)},
        {"8, on, erase 8", {.erase = 8, .modifyOtherKeys = true}, confirmed, "\b", chr(backspace)},
        {"8, on, Backspace described as 8", {.backspace = 8, .modifyOtherKeys = true}, confirmed,
         "\b", chr(backspace)},
    };
    for (const Case& c : cases) {
        const Decoded got = decode({{c.before, 0}, {c.bytes, 1000}}, c.settings);
        EXPECT_EQ(got.keys, Keys{c.key}) << c.name;
    }
}

// The keypad's 4, 8, 7, 0, period and Enter, first with Num Lock off and
// then on, as each emulator sends them in the mode the game puts it in
// (the cursor keys' mode; the keypad normal, but in the application mode
// inside tmux and GNU screen; seen under X with the keys pressed by
// keycode): the PC's Left, Up, Home, Insert, Delete and Enter, then the
// digits, the period and Enter.
TEST(KeyDecoderBytes, TheKeypadIsThePcsWithNumLockOffAndOn) {
    const DecoderSettings inMultiplexer{.applicationKeypad = true};
    struct Case {
        const char* emulator;
        std::string bytes;
        DecoderSettings settings;
    };
    const Case cases[] = {
        {"xterm", "\x1bOD\x1bOA\x1bOH\x1b[2~\x1b[3~\r4870.\r", {}},
        {"st", "\x1bOD\x1bOA\x1b[1~\x1b[4h\x1b[P\r4870.\r", {}},
        {"rxvt-unicode", "\x1b[D\x1b[A\x1b[7~\x1b[2~\x1b[3~\r4870.\r", {}},
        {"konsole", "\x1bOD\x1bOA\x1bOH\x1b[2~\x1b[3~\r4870.\r", {}},
        {"kitty", "\x1b[57417u\x1b[57419u\x1b[57423u\x1b[57425u\x1b[57426u\x1b[57414u4870."
                  "\x1b[57414;129u", {.kittyKeyboard = true}},
        {"alacritty", "\x1bOD\x1bOA\x1bOH\x1b[2~\x1b[3~\n4870.\n", {.lineFeedIsEnter = true}},
        {"st in tmux", "\x1bOt\x1bOx\x1b[1~\x1b[2~\x1b[3~\r4870.\r", inMultiplexer},
        {"rxvt-unicode in tmux", "\x1bOt\x1bOx\x1bOw\x1bOp\x1bOn\x1bOM4870.\r", inMultiplexer},
        {"xterm in tmux", "\x1bOD\x1bOA\x1b[1~\x1b[2~\x1b[3~\x1bOM4870.\r", inMultiplexer},
        {"konsole in tmux", "\x1bOD\x1bOA\x1b[1~\x1b[2~\x1b[3~\r4870.\r", inMultiplexer},
        {"st in GNU screen", "\x1bOt\x1bOx\x1b[1~\x1b[2~\x1b[3~\r4870.\r", inMultiplexer},
        {"rxvt-unicode in GNU screen", "\x1bOt\x1bOx\x1bOw\x1bOp\x1bOn\x1bOM4870.\r",
         inMultiplexer},
        {"xterm in GNU screen", "\x1bOD\x1bOA\x1b[1~\x1b[2~\x1b[3~\x1bOM4870.\r", inMultiplexer},
    };
    const Keys pc{scan(scan::left), scan(scan::up),  scan(scan::home), scan(scan::insert),
                  scan(scan::del),  chr(keys::enter), chr('4'),        chr('8'),
                  chr('7'),         chr('0'),         chr('.'),        chr(keys::enter)};
    for (const Case& c : cases) EXPECT_EQ(whole(c.bytes, c.settings).keys, pc) << c.emulator;
}

// alacritty sends LF for the keypad's Enter (and for Ctrl+J): there LF is
// Enter. Everywhere else LF is Ctrl+J, and a Ctrl+J the terminal reports
// as a sequence of its own stays Ctrl+J even there.
TEST(KeyDecoderBytes, LineFeedIsEnterOnlyWhereTheKeypadsEnterSendsIt) {
    struct Case {
        const char* name;
        std::string bytes;
        KeyText plain, alacritty;
    };
    const Case cases[] = {
        {"LF", "\n", chr(ctrlJ), chr(keys::enter)},
        {"ESC LF", "\x1b\n", scan(scan::unknown), scan(scan::altEnter)},
        {"CR", "\r", chr(keys::enter), chr(keys::enter)},
        {"Ctrl+J kitty", "\x1b[106;5u", chr(ctrlJ), chr(ctrlJ)},
        {"Ctrl+J modifyOtherKeys", "\x1b[27;5;106~", chr(ctrlJ), chr(ctrlJ)},
        {"Ctrl+Enter kitty", "\x1b[13;5u", chr(ctrlJ), chr(ctrlJ)},
        {"keypad Enter kitty", "\x1b[57414u", chr(keys::enter), chr(keys::enter)},
        {"keypad Enter SS3", "\x1bOM", chr(keys::enter), chr(keys::enter)},
        {"Ctrl+keypad Enter SS3", "\x1bO5M", chr(ctrlJ), chr(ctrlJ)},
        {"Shift+keypad Enter SS3", "\x1bO2M", chr(keys::enter), chr(keys::enter)},
        {"Alt+keypad Enter SS3", "\x1bO3M", scan(scan::altEnter), scan(scan::altEnter)},
        {"Ctrl+Alt+keypad Enter SS3", "\x1bO7M", scan(scan::unknown), scan(scan::unknown)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole(c.bytes).keys, Keys{c.plain}) << c.name;
        EXPECT_EQ(whole(c.bytes, {.lineFeedIsEnter = true}).keys, Keys{c.alacritty}) << c.name;
    }
}

TEST(KeyDecoderBytes, WithoutUtf8EachHighByteIsItsOwnCode) {
    const DecoderSettings bytes{.utf8 = false};
    EXPECT_EQ(whole("\xe9\x82\xff", bytes).keys, (Keys{chr(0xe9), chr(0x82), chr(0xff)}));
    EXPECT_EQ(whole("\xc3\xa9", bytes).keys, (Keys{chr(0xc3), chr(0xa9)}));
    EXPECT_FALSE(whole("\xc3", bytes).waiting);
}

// The VT100 keypad codes: with the keypad in its normal mode (rxvt's Shift
// with a keypad key, or a terminal that ignored DECKPNM) the characters;
// in the application mode the game asks for inside a multiplexer, where
// st and rxvt send them for Num Lock off, the digits' and the period's
// codes are the cursor and editing keys.
TEST(KeyDecoderBytes, KeypadCodesAreItsCharactersOrItsKeysByTheKeypadsMode) {
    const std::string letters = "pqrstuvwxyMjklmnoX";
    const std::string typed = "0123456789\r*+,-./=";
    const Keys numLockOff{scan(scan::insert), scan(scan::end),    scan(scan::down),
                          scan(scan::pageDown), scan(scan::left), scan(scan::keypad5),
                          scan(scan::right),  scan(scan::home),   scan(scan::up),
                          scan(scan::pageUp), chr(keys::enter),   chr('*'),
                          chr('+'),           chr(','),           chr('-'),
                          scan(scan::del),    chr('/'),           chr('=')};
    const DecoderSettings application{.applicationKeypad = true};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::string bytes = std::string("\x1bO") + letters[i];
        EXPECT_EQ(whole(bytes).keys, Keys{chr(codeOf(typed[i]))}) << bytes;
        EXPECT_EQ(byteByByte(bytes, escapeWait - 1).keys, Keys{chr(codeOf(typed[i]))}) << bytes;
        EXPECT_EQ(whole(bytes, application).keys, Keys{numLockOff[i]}) << bytes;
    }
    // Alt with them, as rxvt sends it: ESC before the code.
    EXPECT_EQ(whole("\x1b\x1bOt", application).keys, Keys{scan(scan::altLeft)});
    EXPECT_EQ(whole("\x1b\x1bOu", application).keys, Keys{scan(scan::unknown)});
    EXPECT_EQ(whole("\x1b\x1bOt").keys, Keys{scan(123)});  // Alt+4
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
        {"\x1b\x1b[34~", scan(scan::altF1 + 9)},   // Alt+Shift+F10 (rxvt's F20)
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
        {"intermediate byte", "\x1b[0 q"},
        {"three parameters", "\x1b[1;5;9~"},
        {"unknown tilde number", "\x1b[99~"},
        {"unknown final letter", "\x1b[1;5u"},
        {"number with a letter final", "\x1b[2A"},
        {"Ctrl+Alt modifier", "\x1b[1;7D"},
        {"over-long parameters", longParameters},
        {"over-long before a letter", longLinux},
        {"too many digits for a number", "\x1b[99999999999999999999~"},
        {"bracketed paste start", "\x1b[200~"},
        {"focus in", "\x1b[I"},
        {"Linux console with a letter past F5", "\x1b[[Z"},
        {"SS3 with an unknown letter", "\x1bOz"},
        {"rxvt ^ without a number", "\x1b[^"},
        {"private marker ? with a letter", "\x1b[?1;2x"},
        {"CSI u without a code", "\x1b[u"},
        {"a character report with four parameters", "\x1b[97;5;1;1u"},
        {"a character report with its text", "\x1b[97;1;97u"},
        {"a modifier past every bit", "\x1b[1;257D"},
        {"a modifier of 0", "\x1b[1;0D"},
        {"a negative number", "\x1b[-1;5D"},
        {"alternate keys of a key named by a number", "\x1b[3:2~"},
        {"an unknown kitty event type", "\x1b[97;1:4u"},
        {"a fourth subfield", "\x1b[97;1:1:1u"},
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

// CAN and SUB end a sequence unfinished, as in every VT terminal, and are
// no keys themselves; alone, or after a lone ESC (Ctrl+Alt+X, Ctrl+Alt+Z),
// they are keys.
TEST(KeyDecoderUnknown, CanAndSubEndASequenceAndAreSwallowedWithIt) {
    for (const char* start : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\x1b[?1", "\x1b[1 "}) {
        for (const char* cancel : {"\x18", "\x1a"}) {
            const Decoded got = whole(std::string(start) + cancel + "x");
            EXPECT_EQ(got.keys, Keys{chr('x')}) << start;
            EXPECT_FALSE(got.waiting) << start;
        }
    }
    EXPECT_EQ(whole("\x18\x1a").keys, (Keys{chr(24), chr(26)}));
    EXPECT_EQ(whole("\x1b\x18").keys, Keys{scan(scan::unknown)});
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

// ----- Strings: OSC, DCS, APC, PM, SOS --------------------------------------

const std::vector<std::pair<const char*, std::string>>& escapeStrings() {
    static const std::vector<std::pair<const char*, std::string>> strings = {
        {"OSC title ended by BEL", "\x1b]0;title\x07"},
        {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"OSC with UTF-8 in it", "\x1b]2;caf\xc3\xa9\x07"},
        {"DCS", "\x1bP1$r0m\x1b\\"},
        {"DCS with control bytes in it", "\x1bPab\r\n\x03" "cd\x1b\\"},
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
        {"\x1bP", 25}, {"\x1bX", 45}, {"\x1b]", 27}, {"\x1b_", scan::unknown}, {"\x1b^", scan::unknown},
    };
    for (const auto& [bytes, code] : introducers) {
        const Decoded pending = whole(bytes);
        EXPECT_EQ(pending.keys, Keys{}) << bytes;
        EXPECT_TRUE(pending.waiting) << bytes;
        EXPECT_EQ(decode({{bytes, 0}, {"a", escapeWait}}).keys, (Keys{scan(code), chr('a')}))
            << bytes;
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
                const std::string bytes = std::string("ab\x1b") + introducer +
                                          std::string(length, 'y') + end + "x";
                std::vector<Read> reads;
                for (std::size_t at = 0; at < bytes.size(); at += 4096)
                    reads.push_back({bytes.substr(at, 4096), static_cast<Millis>(at / 4096)});
                const Decoded got = decode(reads);
                const std::string name = std::string(1, introducer) + " " +
                                         std::to_string(length) + " " + endName;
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
    const std::string starts[] = {"\x1b]0;t", "\x1bP1$r", "\x1b_G", "\x1b^p", "\x1bXs",
                                  "\x1bPab\x07", "\x1b]0;caf\xc3"};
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

// ----- Mouse reports --------------------------------------------------------

// A mouse left on by a program before gives no key. An X10 report (CSI M
// and three characters) is one only when its three came with it; with
// UTF-8 coordinates (mode 1005) a coordinate past 95 is a two-byte
// character.
TEST(KeyDecoderMouse, AMouseReportIsSwallowedWholeAndGivesNoKey) {
    const ReadsCase cases[] = {
        {"a report", {{"\x1b[M !!x", 0}}, {chr('x')}},
        {"a report far right", {{"\x1b[M#\xff\x7fx", 0}}, {chr('x')}},
        {"UTF-8 coordinates, both past 95", {{"\x1b[M \xc3\xbf\xc3\xbfx", 0}}, {chr('x')}},
        {"a UTF-8 column, a byte row", {{"\x1b[M#\xc4\x80!x", 0}}, {chr('x')}},
        {"a byte column, a UTF-8 row", {{"\x1b[M#!\xc3\xbfx", 0}}, {chr('x')}},
        {"SGR press", {{"\x1b[<0;12;5Mx", 0}}, {chr('x')}},
        {"SGR release", {{"\x1b[<0;12;5mx", 0}}, {chr('x')}},
        {"urxvt", {{"\x1b[32;12;5Mx", 0}}, {chr('x')}},
        {"the bytes in the next read", {{"\x1b[M", 0}, {" !!", 10}},
         {scan(scan::ctrlDelete), chr(' '), chr('!'), chr('!')}},
        {"two bytes only", {{"\x1b[Mab", 0}}, {scan(scan::ctrlDelete), chr('a'), chr('b')}},
        {"a control byte among them", {{"\x1b[M a\r", 0}},
         {scan(scan::ctrlDelete), chr(' '), chr('a'), chr(keys::enter)}},
    };
    for (const ReadsCase& c : cases) EXPECT_EQ(decode(c.reads).keys, c.keys) << c.name;
}

// ----- The terminal's replies -------------------------------------------------

const DecoderSettings queried{.queried = true};

TEST(KeyDecoderReplies, RepliesAreKeptOutOfTheKeys) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<int> cursorStyle;
        bool deviceAttributes;
    };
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
    const Case cases[] = {
        {"all in order", both, level + style + attributes, 6, true, chr(127)},
        {"nothing asked", {.queried = false}, level + style + attributes, std::nullopt, false,
         chr(backspace)},
        {"modifyOtherKeys not asked", queried, level + style + attributes, 6, true,
         chr(backspace)},
        {"no queries sent", {.modifyOtherKeys = true, .queried = false},
         level + style + attributes, std::nullopt, false, chr(127)},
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

// An answer's bytes come in one write. Split after its ESC by longer than
// the Esc wait it is, as far as anyone can tell, Esc and typed characters;
// right after an Esc the player pressed, it is that Esc and no more.
TEST(KeyDecoderReplies, AnAnswerIsOneOnlyWhenItsBytesCameTogether) {
    EXPECT_EQ(decode({{"\x1b[?62", 0}, {"c", sequenceWait - 1}}, queried).keys, Keys{});
    EXPECT_EQ(decode({{"\x1b", 0}, {"[?6c", escapeWait}}, queried).keys,
              (Keys{chr(escape), chr('['), chr('?'), chr('6'), chr('c')}));
    EXPECT_EQ(decode({{"\x1b", 0}, {"\x1b[?62;22c", 10}, {"", 1000}}, queried).keys,
              Keys{chr(escape)});
    EXPECT_EQ(decode({{"\x1b\x1bP1$r2 q\x1b\\", 0}, {"", 1000}}, queried).keys, Keys{chr(escape)});
}

// ----- Keys from the terminal's description -----------------------------------

TEST(KeyDecoderDescribed, DescribedKeysComeBeforeTheBuiltInTable) {
    DecoderSettings settings;
    settings.describedKeys = {
        {"\x1b\t", scan(scan::shiftTab)},     // the Linux console's Shift+Tab
        {"\x1b[G", scan(scan::keypad5)},      // and its keypad centre
        {"\x1b[25~", scan(scan::shiftF1 + 2)},
        {"\x1bOz", scan(scan::f12)},
        {"\x1b[1", scan(scan::f1)},           // never a whole sequence
        {"\x1b[Ax", scan(scan::f1)},          // longer than one
    };
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b\t", {scan(scan::shiftTab)}},
        {"\x1b[G", {scan(scan::keypad5)}},
        {"\x1b[25~", {scan(scan::shiftF1 + 2)}},
        {"\x1bOz", {scan(scan::f12)}},
        {"\x1b[1~", {scan(scan::home)}},
        {"\x1b[Ax", {scan(scan::up), chr('x')}},
        {"\x1b\x1b[G", {scan(scan::unknown)}},  // Alt with it: not the described bytes
        {"\x1b[D", {scan(scan::left)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole(c.bytes, settings).keys, c.keys) << c.bytes;
    }
}

TEST(KeyDecoderDescribed, BareCsiPIsF1OnlyWhenTheKittyProtocolWasAskedFor) {
    EXPECT_EQ(whole("\x1b[P").keys, Keys{scan(scan::del)});
    EXPECT_EQ(whole("\x1b[P", {.kittyKeyboard = true}).keys, Keys{scan(scan::f1)});
    EXPECT_EQ(whole("\x1b[1;2P", {.kittyKeyboard = true}).keys, Keys{scan(scan::shiftF1)});
    EXPECT_EQ(whole("\x1b[1;2P").keys, Keys{scan(scan::shiftF1)});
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
