/*
 * Checks how a terminal description's capability strings become key sequences, and how two helpers
 * clean such strings by removing padding and rewriting eight-bit controls. The key tests hand
 * describedKeys a lookup backed by a map, so they depend on no installed terminal description.
 * What comes back is a list pairing the bytes a terminal sends with the key they mean.
 */
#include "terminal/described_keys.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys;

// The returned lookup owns the map, so it stays valid after this function returns. std::less<>
// lets find take the string_view without building a string. A missing name gives nullopt, which
// differs from a capability that is present but empty.
CapabilityLookup entry(std::map<std::string, std::string, std::less<>> strings) {
    return [strings = std::move(strings)](std::string_view name) -> std::optional<std::string> {
        auto found = strings.find(name);
        if (found == strings.end()) return std::nullopt;
        return found->second;
    };
}

// The key described for `bytes`, or "" when none is.
KeyText keyFor(const std::vector<DescribedKey>& keys, const std::string& bytes) {
    for (const DescribedKey& key : keys)
        if (key.bytes == bytes) return key.key;
    return {};
}

// The capability's name decides the key, and the bytes are passed through as they are. In the rows
// with a digit after a name such as kLFT, 3 and 4 give an Alt key, 5 and 6 a Ctrl key, and 7
// scan::unknown; without a digit it is the plain key.
TEST(DescribedKeys, EachCapabilityNamesThePcKey) {
    struct Case {
        const char* capability;
        std::string bytes;
        unsigned code;
    };
    // clang-format off
    const Case cases[] = {
        {"kich1", "\x1b[2~", scan::insert},      {"kdch1", "\x1b[3~", scan::del},
        {"khome", "\x1b[1~", scan::home},        {"kend", "\x1b[4~", scan::end},
        {"kcub1", "\x1bOD", scan::left},         {"kcuf1", "\x1bOC", scan::right},
        {"kcuu1", "\x1bOA", scan::up},           {"kcud1", "\x1bOB", scan::down},
        {"kpp", "\x1b[5~", scan::pageUp},        {"knp", "\x1b[6~", scan::pageDown},
        {"kcbt", "\x1b\t", scan::shiftTab},      {"kb2", "\x1b[G", scan::keypad5},
        {"kf1", "\x1b[[A", scan::f1},            {"kf5", "\x1b[[E", scan::f1 + 4},
        {"kf10", "\x1b[21~", scan::f10},         {"kf11", "\x1b[23~", scan::f11},
        {"kf12", "\x1b[24~", scan::f12},
        {"kLFT", "\x1b[d", scan::left},          {"kDC", "\x1b[3$", scan::del},
        {"kUP", "\x1b[a", scan::up},             {"kLFT5", "\x1bOd", scan::ctrlLeft},
        {"kRIT5", "\x1b[1;5C", scan::ctrlRight}, {"kEND5", "\x1b[8^", scan::ctrlEnd},
        {"kHOM5", "\x1b[1;5H", scan::ctrlHome},  {"kDC5", "\x1b[M", scan::ctrlDelete},
        {"kIC5", "\x1b[2;5~", scan::ctrlInsert}, {"kNXT5", "\x1b[6;5~", scan::ctrlPageDown},
        {"kPRV3", "\x1b[5;3~", scan::altPageUp}, {"kDN4", "\x1b[1;4B", scan::altDown},
        {"kHOM6", "\x1b[7@", scan::ctrlHome},    {"kLFT7", "\x1b[1;7D", scan::unknown},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case describes a single capability, so the size check also shows that the absent
        // ones add no entry.
        const auto keys = describedKeys(entry({{c.capability, c.bytes}}));
        ASSERT_EQ(keys.size(), 1u) << c.capability;
        EXPECT_EQ(keys[0].bytes, c.bytes) << c.capability;
        EXPECT_EQ(keys[0].key, scanKey(c.code)) << c.capability;
    }
}

TEST(DescribedKeys, OnlyEscapeSequencesAreTaken) {
    // Seven of the eight entries must drop out, some for their bytes and some for their name: kf13
    // and kmous hold proper escape sequences and are still left out.
    const auto keys = describedKeys(entry({
        {"kcub1", "\b"},  // a control byte: Backspace stays Backspace
        {"kcud1", "\n"},
        {"kdch1", "\x7f"},
        {"khome", "\x1b"},  // ESC alone is the Esc key
        {"kend", ""},
        {"kf13", "\x1b[1;2P"},  // past F12: the built-in table's
        {"kmous", "\x1b[M"},    // not a key
        {"kich1", "\x1b[2~"},
    }));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keyFor(keys, "\x1b[2~"), scanKey(scan::insert));
}

TEST(DescribedKeys, AnEmptyDescriptionDescribesNothing) { EXPECT_TRUE(describedKeys(entry({})).empty()); }

// Padding is "$<", a number, optional "*" and "/", then ">". In "$$<5>" the first "$" is not
// followed by "<" and stays, while the rest is removed, leaving "$".
TEST(DescribedKeys, PaddingIsStrippedAndAnythingElseKept) {
    struct Case {
        std::string text, stripped;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1b[?1h\x1b=", "\x1b[?1h\x1b="},
        {"\x1b[?5h$<100/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
        {"\x1b[2 q$<5>", "\x1b[2 q"},
        {"$<2*>\x1b[A", "\x1b[A"},
        {"\x1b[H$<1.5*/>$<3>x", "\x1b[Hx"},
        {"$<.5>", ""},
        {"$<.>", "$<.>"},     // no number: not padding
        {"$<5", "$<5"},       // never closed
        {"$<5x>", "$<5x>"},
        {"$<>", "$<>"},
        {"$$<5>", "$"},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(withoutPadding(c.text), c.stripped) << c.text;
}

// A control byte from 0x80 to 0x9f becomes ESC and the byte less 0x40: 0x9b gives ESC and 0x5b,
// which is "[".
TEST(DescribedKeys, EightBitControlsTakeTheirSevenBitForms) {
    // xterm-8bit's cup, smkx and ks-style strings; UTF-8 text keeps its bytes.
    EXPECT_EQ(withSevenBitControls("\x9b%i%p1%d;%p2%dH"), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(withSevenBitControls("\x9b?1h\x1b="), "\x1b[?1h\x1b=");
    // The literal is split because a hex escape takes in every hex digit after it, and "A" is one.
    EXPECT_EQ(withSevenBitControls("\x8f"
                                   "A"),
        "\x1bOA");
    EXPECT_EQ(withSevenBitControls("\x90$q q\x9c"), "\x1bP$q q\x1b\\");
    EXPECT_EQ(withSevenBitControls("\x80\x9f"), "\x1b@\x1b_");
    // 0x82 lies in the control range but stays, being inside a complete three-byte character; 0xa0
    // is just past the range.
    EXPECT_EQ(withSevenBitControls("\xc3\xa9\xe2\x82\xac\x7f\xa0"), "\xc3\xa9\xe2\x82\xac\x7f\xa0");
    EXPECT_EQ(withSevenBitControls("\xe2\x9b"), "\xe2\x1b[");  // a lead byte cut short
}

}  // namespace
}  // namespace carryon
