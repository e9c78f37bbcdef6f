#include "terminal/terminal_setup.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace carryon {
namespace {

using Entry = std::map<std::string, std::string, std::less<>>;

CapabilityLookup lookupIn(const Entry& entry) {
    return [&entry](std::string_view name) -> std::optional<std::string> {
        auto found = entry.find(name);
        if (found == entry.end()) return std::nullopt;
        return found->second;
    };
}

const std::string xtermKeypad = "\x1b[?1h\x1b=", xtermNormal = "\x1b[?1l\x1b>";
// What the game enters instead: the cursor keys' mode, the keypad normal.
const std::string cursorKeys = "\x1b[?1h\x1b>";
// Asked at start: only what the terminal is. The attributes reset after
// modifyOtherKeys and on the way out, wherever something was asked.
const std::string queries = "\x1b[c", reset = "\x1b[m";
const std::string modifyOtherKeys = "\x1b[>4;2m" + reset;

// The keypad is put in its application mode (DECKPAM, ESC =) only inside
// tmux and GNU screen, which keep the terminal outside in it anyway: in the
// normal mode every emulator's keypad gives the PC's keys for Num Lock off
// and on, and DECKPNM (ESC >) undoes what a program before left.
TEST(TerminalSetup, EachTerminalIsAskedWhatItUnderstands) {
    struct Case {
        const char* term;
        Entry entry;
        std::string enter, queries, leave;
        bool kitty;
    };
    const Entry xtermEntry{{"smkx", xtermKeypad}, {"rmkx", xtermNormal}, {"Ss", "\x1b[%p1%d q"}};
    // clang-format off
    const Case cases[] = {
        {"xterm-256color", xtermEntry, cursorKeys + modifyOtherKeys, queries,
         "\x1b[>4m" + xtermNormal + reset, false},
        {"xterm", {}, modifyOtherKeys, queries, "\x1b[>4m" + reset, false},
        // tmux and GNU screen: the keypad in the application mode.
        {"tmux-256color", xtermEntry, xtermKeypad + modifyOtherKeys, queries,
         "\x1b[>4m" + xtermNormal + reset, false},
        {"st-256color", xtermEntry, cursorKeys, queries, xtermNormal + reset, false},
        {"rxvt-unicode-256color", {{"smkx", "\x1b="}, {"rmkx", "\x1b>"}}, "\x1b>", queries,
         "\x1b>" + reset, false},
        {"konsole", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, cursorKeys, queries,
         xtermNormal + reset, false},
        {"xterm-kitty", {{"smkx", "\x1b[?1h"}, {"rmkx", "\x1b[?1l"}}, "\x1b[?1h\x1b[>1u", queries,
         "\x1b[<u\x1b[?1l" + reset, true},
        {"alacritty", xtermEntry, cursorKeys + "\x1b[>1u", queries, "\x1b[<u" + xtermNormal + reset,
         true},
        {"foot", {}, "\x1b[>1u", queries, "\x1b[<u" + reset, true},
        {"mlterm", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, cursorKeys, queries,
         xtermNormal + reset, false},
        // GNU screen and the Linux console are asked nothing.
        {"screen-256color", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, xtermKeypad, "",
         xtermNormal, false},
        {"screen.xterm-256color", xtermEntry, xtermKeypad, "", xtermNormal, false},
        {"linux", {}, "", "", "", false},
        {"vt100", {{"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}, cursorKeys, queries,
         xtermNormal + reset, false},
        // DECKPAM anywhere in the entry's string.
        {"vt220", {{"smkx", "\x1b=\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}, cursorKeys,
         queries, xtermNormal + reset, false},
        // A transmit string with nothing to undo it is not sent.
        {"vt220", {{"smkx", "\x1b=\x1b[?1h\x1b="}}, "", queries, reset, false},
        {"tmux", {{"smkx", xtermKeypad}}, modifyOtherKeys, queries, "\x1b[>4m" + reset, false},
        {"no-such-terminal", {}, "", queries, reset, false},
        {"dumb", {}, "", "", "", false},
        {"", {}, "", "", "", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const TerminalSetup setup = terminalSetup(lookupIn(c.entry), c.term);
        EXPECT_EQ(setup.enter, c.enter) << c.term;
        EXPECT_EQ(setup.queries, c.queries) << c.term;
        EXPECT_EQ(setup.leave, c.leave) << c.term;
        EXPECT_EQ(setup.kittyKeyboard, c.kitty) << c.term;
        EXPECT_EQ(setup.modifyOtherKeys, c.enter.find("\x1b[>4;2m") != std::string::npos) << c.term;
        EXPECT_EQ(setup.lineFeedIsEnter, std::string_view(c.term) == "alacritty") << c.term;
        EXPECT_EQ(setup.applicationKeypad, c.enter.find("\x1b=") != std::string::npos) << c.term;
    }
}

// What else a terminal is asked once it has said what it is, by its device
// attributes as each answers them: the cursor style of every VT220 or later
// (they take a DCS string whole), the modifyOtherKeys level where that was
// set (with the attributes reset after it), and the attributes again to
// close them. Nothing for a terminal that answers as a VT100 or VT102.
TEST(TerminalSetup, WhatElseIsAskedFollowsFromWhatTheTerminalSaidItIs) {
    const std::string level = "\x1b[?4m" + reset, style = "\x1bP$q q\x1b\\";
    struct Case {
        const char* terminal;
        const char* term;
        std::string attributes;
        std::string more;
    };
    const Case cases[] = {
        {"xterm", "xterm", "64;1;2;6;9;15;16;17;18;21;22;28", level + style + queries},
        {"mlterm", "mlterm", "63;1;2;3;4;6;7;15;18;22;29", style + queries},
        {"zutty", "xterm-256color", "64;1;9;15;21;22", level + style + queries},
        {"terminology", "xterm-256color", "64;1;9;15;18;21;22", level + style + queries},
        {"VTE", "xterm-256color", "65;1;9", level + style + queries},
        {"kitty", "xterm-kitty", "62;", style + queries},
        {"PuTTY", "xterm", "6", level + queries},
        {"st", "st-256color", "6", ""},
        {"rxvt-unicode", "rxvt-unicode-256color", "1;2", ""},
        {"tmux", "tmux-256color", "1;2", level + queries},
        {"an attributes answer of no number", "st", "", ""},
    };
    for (const Case& c : cases) {
        TerminalReplies replies;
        replies.deviceAttributes = true;
        replies.attributes = c.attributes;
        EXPECT_EQ(terminalSetup(lookupIn({}), c.term).followUpQueries(replies), c.more) << c.terminal;
    }
}

// An entry that places the cursor in a language of its own (VT52, ADM-3A,
// Wyse 50, HP 2621, one of the test's own) gets nothing ANSI: no query, no
// mode, no reset, no DECSCUSR; only its own keypad strings.
TEST(TerminalSetup, AnEntryWhoseCursorAddressingIsNotAnsiGetsNothingAnsi) {
    struct Case {
        const char* term;
        Entry entry;
        std::string enter, leave, restore;
    };
    // clang-format off
    const Case cases[] = {
        {"vt52", {{"cup", "\x1bY%p1%' '%+%c%p2%' '%+%c"}, {"smkx", "\x1b="}, {"rmkx", "\x1b>"}},
         "", "\x1b>", ""},
        {"adm3a", {{"cup", "\x1b=%p1%' '%+%c%p2%' '%+%c"}}, "", "", ""},
        {"wy50", {{"cup", "\x1b=%p1%' '%+%c%p2%' '%+%c"}}, "", "", ""},
        {"hp2621", {{"cup", "\x1b&a%p2%dc%p1%dY"}, {"smkx", "\x1b&jB"}, {"rmkx", "\x1b&jA"}},
         "\x1b&jB", "\x1b&jA", ""},
        {"xterm-like", {{"cup", "\x1b#%p1%c%p2%c"}, {"Se", "\x1b#q"}}, "", "", "\x1b#q"},
        // A cup too long for the hand-back still tells the language (viewdata's).
        {"viewdata", {{"cup", "\x1e" + std::string(longestEntryString, '\n') + "%p1%c"}}, "", "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const TerminalSetup setup = terminalSetup(lookupIn(c.entry), c.term);
        EXPECT_EQ(setup.enter, c.enter) << c.term;
        EXPECT_EQ(setup.queries, "") << c.term;
        EXPECT_EQ(setup.leave, c.leave) << c.term;
        EXPECT_FALSE(setup.kittyKeyboard || setup.modifyOtherKeys) << c.term;
        TerminalReplies answered;
        answered.deviceAttributes = true;
        EXPECT_EQ(setup.followUpQueries(answered), "") << c.term;
        EXPECT_EQ(cursorShapeRestore(answered, lookupIn(c.entry)), c.restore) << c.term;
    }
}

// Every string taken from the entry fits what the hand-back holds: a longer
// one is taken as missing, and the entry plays as if it lacked it.
TEST(TerminalSetup, AnEntryStringTooLongForTheHandBackIsTakenAsMissing) {
    const std::string longest(longestEntryString - 5, 'k'), tooLong(longestEntryString, 'k');
    struct Case {
        const char* name;
        Entry entry;
        std::string enter, restore;
    };
    // clang-format off
    const Case cases[] = {
        {"the longest keypad strings", {{"smkx", "\x1b[?1h" + longest}, {"rmkx", "\x1b[?1l" + longest}},
         "\x1b[?1h" + longest + modifyOtherKeys, "\x1b[0 q"},
        {"a transmit string too long", {{"smkx", "\x1b[?1h" + tooLong}, {"rmkx", xtermNormal}},
         "\x1b>" + modifyOtherKeys, "\x1b[0 q"},
        {"a reset string too long", {{"smkx", xtermKeypad}, {"rmkx", "\x1b[?1l" + tooLong}},
         modifyOtherKeys, "\x1b[0 q"},
        {"the longest Se", {{"Se", "\x1b[" + longest + " q"}}, modifyOtherKeys,
         "\x1b[" + longest + " q"},
        {"an Se too long", {{"Se", "\x1b[" + tooLong + " q"}}, modifyOtherKeys, "\x1b[0 q"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const TerminalSetup setup = terminalSetup(lookupIn(c.entry), "xterm");
        EXPECT_EQ(setup.enter, c.enter) << c.name;
        const std::string restore = cursorShapeRestore(TerminalReplies{}, lookupIn(c.entry));
        EXPECT_EQ(restore, c.restore) << c.name;
        EXPECT_LE(setup.leave.size() + restore.size(), longestLeave) << c.name;
    }
}

TEST(TerminalSetup, TheDecoderIsToldWhatWasAskedAndWhatTheKeysSend) {
    const Entry entry{{"smkx", xtermKeypad}, {"rmkx", xtermNormal}};
    struct Case {
        const char* term;
        bool kitty, modifyOtherKeys, queried, lineFeedIsEnter, applicationKeypad, xtermNamed;
    };
    const Case cases[] = {
        {"xterm-256color", false, true, true, false, false, true},
        {"xterm", false, true, true, false, false, true},
        {"alacritty", true, false, true, true, false, false},
        {"alacritty-direct", true, false, true, true, false, false},
        {"xterm-kitty", true, false, true, false, false, true},
        {"tmux-256color", false, true, true, false, true, false},
        {"screen", false, false, false, false, true, false},
        {"linux", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        DecoderSettings keys{.erase = 8};
        terminalSetup(lookupIn(entry), c.term).applyTo(keys);
        EXPECT_EQ(keys.kittyKeyboard, c.kitty) << c.term;
        EXPECT_EQ(keys.modifyOtherKeys, c.modifyOtherKeys) << c.term;
        EXPECT_EQ(keys.queried, c.queried) << c.term;
        EXPECT_EQ(keys.lineFeedIsEnter, c.lineFeedIsEnter) << c.term;
        EXPECT_EQ(keys.applicationKeypad, c.applicationKeypad) << c.term;
        EXPECT_TRUE(keys.applicationCursorKeys) << c.term;  // smkx's CSI ? 1 h
        EXPECT_EQ(keys.xtermNamed, c.xtermNamed) << c.term;
        EXPECT_EQ(keys.erase, 8) << c.term;
    }
    DecoderSettings keys;
    terminalSetup(lookupIn({}), "xterm").applyTo(keys);
    EXPECT_FALSE(keys.applicationCursorKeys) << "no smkx";
}

// The style the terminal told; where it answered the device attributes
// but not the style (konsole, VTE, st, tmux), its own default; with
// nothing known, the entry's Se.
TEST(TerminalSetup, TheCursorShapeGivenBackIsTheBestKnown) {
    struct Case {
        const char* name;
        std::optional<int> answered;
        bool deviceAttributes;
        Entry entry;
        std::string restore;
    };
    const Case cases[] = {
        {"the answer", 2, true, {{"Se", "\x1b[0 q"}}, "\x1b[2 q"},
        {"an answer of 0", 0, true, {{"Se", "\x1b[2 q"}}, "\x1b[0 q"},
        {"a blinking underline", 3, false, {}, "\x1b[3 q"},
        {"a steady bar", 6, true, {{"Se", "\x1b[2 q"}}, "\x1b[6 q"},
        {"a style the game does not know", 7, true, {{"Se", "\x1b[2 q"}}, "\x1b[0 q"},
        {"a negative style", -1, false, {{"Se", "\x1b[2 q"}}, "\x1b[2 q"},
        {"no style, but the attributes", std::nullopt, true, {{"Se", "\x1b[2 q"}}, "\x1b[0 q"},
        {"the entry's Se", std::nullopt, false, {{"Se", "\x1b[2 q"}}, "\x1b[2 q"},
        {"an empty Se", std::nullopt, false, {{"Se", ""}}, "\x1b[0 q"},
        {"nothing known", std::nullopt, false, {}, "\x1b[0 q"},
    };
    for (const Case& c : cases) {
        TerminalReplies replies;
        replies.cursorStyle = c.answered;
        replies.deviceAttributes = c.deviceAttributes;
        EXPECT_EQ(cursorShapeRestore(replies, lookupIn(c.entry)), c.restore) << c.name;
    }
}

TEST(TerminalSetup, TheLocaleNamedForCharactersSaysWhetherTheyAreUtf8) {
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {"", "", "C.UTF-8", true},
        {"", "", "en_US.utf8", true},
        {"", "", "de_DE.Utf-8@euro", true},
        {"", "", "sr_RS.UTF-8@latin", true},
        {"", "", "", false},  // none: the C locale
        {"", "", "C", false},
        {"", "", "POSIX", false},
        {"", "", "en_US", false},  // no codeset: the language's old one
        {"", "", "en_US.ISO-8859-1", false},
        {"", "", "ja_JP.eucJP", false},
        {"", "", "en_US.UTF-16", false},
        // The first one set wins, whatever the others say.
        {"C", "", "C.UTF-8", false},
        {"C.UTF-8", "C", "C", true},
        {"", "POSIX", "en_US.UTF-8", false},
        {"", "en_US.UTF-8", "C", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localeIsUtf8(c.all, c.ctype, c.lang), c.utf8)
            << "LC_ALL=" << c.all << " LC_CTYPE=" << c.ctype << " LANG=" << c.lang;
}

}  // namespace
}  // namespace carryon
