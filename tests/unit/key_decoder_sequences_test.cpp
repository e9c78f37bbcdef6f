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
        {"CSI I with a parameter (no focus report)", "\x1b[2I"},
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
        EXPECT_EQ(whole(std::string(start) + "\x1b"
                                             "x")
                      .keys,
            Keys{scan(45)})
            << start;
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
        {"the three in the next read", {{"\x1b[M", 0}, {" !!", 10}, {"x", 200}}, {chr('x')}},
        {"a last byte that could lead a character", {{"\x1b[M !\xc3", 0}, {"x", 200}}, {chr('x')}},
    };
    for (const ReadsCase& c : cases) EXPECT_EQ(decode(c.reads).keys, c.keys) << c.name;
}

// Focus reporting left on by a program before (DECSET 1004): the window
// gaining and losing the focus is no key, and ends no wait.
TEST(KeyDecoderMouse, AFocusReportGivesNoKey) {
    const ReadsCase cases[] = {
        {"focus in", {{"\x1b[Ix", 0}}, {chr('x')}},
        {"focus out", {{"\x1b[Ox", 0}}, {chr('x')}},
        {"out and in, each a read", {{"\x1b[O", 0}, {"\x1b[I", 500}, {"x", 900}}, {chr('x')}},
        {"after a lone Esc", {{"\x1b\x1b[Ix", 0}}, {chr(keys::escape), chr('x')}},
    };
    for (const ReadsCase& c : cases) EXPECT_EQ(decode(c.reads).keys, c.keys) << c.name;
}

// A link may cut a report anywhere, right after its CSI M too; each part
// comes within the wait, and nothing of it is typed.
TEST(KeyDecoderMouse, AnX10ReportSplitAnywhereAcrossReadsIsSwallowedWhole) {
    for (const std::string report :
        {"\x1b[M !!", "\x1b[M#\xff\x7f", "\x1b[M \xc3\xbf\xc3\xbf", "\x1b[MC\xc4\x80!"}) {
        for (std::size_t at = 1; at < report.size(); ++at) {
            for (const Millis gap : {Millis{1}, sequenceWait - 1}) {
                const Decoded got = decode({{"a" + report.substr(0, at), 0}, {report.substr(at) + "b", gap}});
                EXPECT_EQ(got.keys, (Keys{chr('a'), chr('b')})) << report << " cut at " << at;
            }
        }
    }
}

// st sends Ctrl+Delete as a bare CSI M: where its three do not follow
// within the wait, or a control byte comes among them, it is that key, and
// what came after it was typed.
TEST(KeyDecoderMouse, ABareCsiMIsStsCtrlDelete) {
    const KeyText ctrlDelete = scan(scan::ctrlDelete);
    // clang-format off
    const ReadsCase cases[] = {
        {"alone", {{"\x1b[M", 0}, {"x", sequenceWait}}, {ctrlDelete, chr('x')}},
        {"two bytes only", {{"\x1b[Mab", 0}, {"", sequenceWait}}, {ctrlDelete, chr('a'), chr('b')}},
        {"two bytes, the third too late", {{"\x1b[Mab", 0}, {"c", sequenceWait}},
         {ctrlDelete, chr('a'), chr('b'), chr('c')}},
        {"a control byte among them", {{"\x1b[M a\r", 0}},
         {ctrlDelete, chr(' '), chr('a'), chr(keys::enter)}},
        {"a character begun among them", {{"\x1b[M \xc3\xa9", 0}, {"", sequenceWait}},
         {ctrlDelete, chr(' '), chr(130)}},
        {"a new key among them", {{"\x1b[M a\x1b[D", 0}},
         {ctrlDelete, chr(' '), chr('a'), scan(scan::left)}},
    };
    // clang-format on
    for (const ReadsCase& c : cases) EXPECT_EQ(decode(c.reads).keys, c.keys) << c.name;
}

// A mouse moved over the window with all-motion tracking on, left on by a
// program before: 1,400 reports in one write, read 4,096 bytes at a time,
// which cuts them wherever the boundaries fall.
TEST(KeyDecoderMouse, ABurstOfReportsAcrossFullReadsTypesNothing) {
    std::string bytes = "a";
    for (int i = 0; i < 1400; ++i)
        bytes += std::string("\x1b[MC") + static_cast<char>(33 + i % 90) + static_cast<char>(33 + i % 40);
    bytes += "b";
    std::vector<Read> reads;
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        reads.push_back({bytes.substr(at, 4096), static_cast<Millis>(at / 4096)});
    EXPECT_EQ(decode(reads).keys, (Keys{chr('a'), chr('b')}));
}

// ----- Keys from the terminal's description -----------------------------------

TEST(KeyDecoderDescribed, DescribedKeysComeBeforeTheBuiltInTable) {
    DecoderSettings settings;
    // clang-format off
    settings.describedKeys = {
        {"\x1b\t", scan(scan::shiftTab)},     // the Linux console's Shift+Tab
        {"\x1b[G", scan(scan::keypad5)},      // and its keypad centre
        {"\x1b[25~", scan(scan::shiftF1 + 2)},
        {"\x1bOz", scan(scan::f12)},
        {"\x1b[1", scan(scan::f1)},           // never a whole sequence
        {"\x1b[Ax", scan(scan::f1)},          // longer than one
    };
    // clang-format on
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

}  // namespace
}  // namespace carryon
