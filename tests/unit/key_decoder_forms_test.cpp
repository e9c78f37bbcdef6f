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
        {"Alt+1",
            "\x1b"
            "1",
            scan(120)},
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

// PuTTY (and pterm) send the arrows in the cursor keys' mode in force and
// Ctrl with them (Ctrl+Shift, Ctrl with the keypad's arrows too) in the
// other mode's form. PuTTY calls itself xterm and answers the device
// attributes as a VT102: only a terminal that does both has its arrows of
// the other mode read as Ctrl with them.
TEST(KeyDecoderForms, PuttysCtrlArrowsAreTheOtherCursorKeyModesArrows) {
    const std::string arrows = "\x1bOD\x1b[D\x1bOA\x1b[A\x1b[1;5C\x1b\x1bOD";
    const KeyText left = scan(scan::left), ctrlLeft = scan(scan::ctrlLeft);
    const KeyText up = scan(scan::up), ctrlUp = scan(scan::ctrlUp);
    const KeyText ctrlRight = scan(scan::ctrlRight), altLeft = scan(scan::altLeft);
    const Keys asWritten{left, left, up, up, ctrlRight, altLeft};
    const DecoderSettings cursorKeys{.applicationCursorKeys = true, .xtermNamed = true};
    const std::string vt102 = "\x1b[?6c";
    struct Case {
        const char* terminal;
        DecoderSettings settings;
        std::string answer;  // before the keys
        Keys keys;
    };
    // clang-format off
    const Case cases[] = {
        {"PuTTY, the cursor keys' mode set", cursorKeys, vt102,
         {left, ctrlLeft, up, ctrlUp, ctrlRight, altLeft}},
        {"PuTTY, the normal mode", {.xtermNamed = true}, vt102,
         {ctrlLeft, left, ctrlUp, up, ctrlRight, scan(scan::unknown)}},
        {"PuTTY before it has answered", cursorKeys, "", asWritten},
        {"st, which answers as a VT102 under a name of its own",
         {.applicationCursorKeys = true}, vt102, asWritten},
        {"xterm", cursorKeys, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", asWritten},
        {"a VT102 answer with more attributes", cursorKeys, "\x1b[?6;1c", asWritten},
    };
    // clang-format on
    for (const Case& c : cases) {
        KeyDecoder decoder(c.settings);
        decoder.feed(c.answer, 0);
        decoder.feed(arrows, 100);
        Keys keys;
        while (decoder.hasKey()) keys.push_back(decoder.takeKey());
        EXPECT_EQ(keys, c.keys) << c.terminal;
    }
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
    // clang-format off
    const std::pair<const char*, int> extras[] = {
        {"", 0},           {" with Caps Lock", 64}, {" with Num Lock", 128},
        {" with both locks", 192}, {" with Meta", 8}, {" with Hyper", 16},
        {" with kitty's Meta", 32}, {" with Super and Num Lock", 136},
    };
    // clang-format on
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

}  // namespace
}  // namespace carryon
