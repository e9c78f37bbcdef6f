#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/key_decoding.hpp"

namespace carryon {
namespace {

using namespace keys;
using namespace key_decoding;
using key_decoding::scan;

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
    // clang-format off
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
    // clang-format on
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
    // clang-format off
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
    // clang-format on
    const Keys pc{scan(scan::left), scan(scan::up), scan(scan::home), scan(scan::insert), scan(scan::del),
        chr(keys::enter), chr('4'), chr('8'), chr('7'), chr('0'), chr('.'), chr(keys::enter)};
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
    const Keys numLockOff{scan(scan::insert), scan(scan::end), scan(scan::down), scan(scan::pageDown),
        scan(scan::left), scan(scan::keypad5), scan(scan::right), scan(scan::home), scan(scan::up),
        scan(scan::pageUp), chr(keys::enter), chr('*'), chr('+'), chr(','), chr('-'), scan(scan::del),
        chr('/'), chr('=')};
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

}  // namespace
}  // namespace carryon
