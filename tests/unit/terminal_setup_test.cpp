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
const std::string queries = "\x1bP$q q\x1b\\\x1b[c";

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
    const Case cases[] = {
        {"xterm-256color", xtermEntry, cursorKeys + "\x1b[>4;2m\x1b[?4m", queries,
         "\x1b[>4m" + xtermNormal, false},
        {"xterm", {}, "\x1b[>4;2m\x1b[?4m", queries, "\x1b[>4m", false},
        // tmux and GNU screen: the keypad in the application mode.
        {"tmux-256color", xtermEntry, xtermKeypad + "\x1b[>4;2m\x1b[?4m", queries,
         "\x1b[>4m" + xtermNormal, false},
        {"st-256color", xtermEntry, cursorKeys, queries, xtermNormal, false},
        {"rxvt-unicode-256color", {{"smkx", "\x1b="}, {"rmkx", "\x1b>"}}, "\x1b>", queries,
         "\x1b>", false},
        {"konsole", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, cursorKeys, queries,
         xtermNormal, false},
        {"xterm-kitty", {{"smkx", "\x1b[?1h"}, {"rmkx", "\x1b[?1l"}}, "\x1b[?1h\x1b[>1u", queries,
         "\x1b[<u\x1b[?1l", true},
        {"alacritty", xtermEntry, cursorKeys + "\x1b[>1u", queries, "\x1b[<u" + xtermNormal, true},
        {"foot", {}, "\x1b[>1u", queries, "\x1b[<u", true},
        // GNU screen prints a DCS string; the Linux console too.
        {"screen-256color", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, xtermKeypad, "",
         xtermNormal, false},
        {"screen.xterm-256color", xtermEntry, xtermKeypad, "", xtermNormal, false},
        {"linux", {}, "", "", "", false},
        // An emulator nobody named, whose entry has DECSCUSR.
        {"contour", xtermEntry, cursorKeys, queries, xtermNormal, false},
        {"vt100", {{"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}, cursorKeys, "",
         xtermNormal, false},
        // DECKPAM anywhere in the entry's string.
        {"vt220", {{"smkx", "\x1b=\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}, cursorKeys, "",
         xtermNormal, false},
        // A transmit string with nothing to undo it is not sent.
        {"vt220", {{"smkx", "\x1b=\x1b[?1h\x1b="}}, "", "", "", false},
        {"tmux", {{"smkx", xtermKeypad}}, "\x1b[>4;2m\x1b[?4m", queries, "\x1b[>4m", false},
        {"dumb", {}, "", "", "", false},
        {"", {}, "", "", "", false},
        {"no-such-terminal", {}, "", "", "", false},
        {"xtermish", {}, "", "", "", false},
    };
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

TEST(TerminalSetup, TheDecoderIsToldWhatWasAskedAndWhatTheKeysSend) {
    const Entry entry{{"smkx", xtermKeypad}, {"rmkx", xtermNormal}};
    struct Case {
        const char* term;
        bool kitty, modifyOtherKeys, queried, lineFeedIsEnter, applicationKeypad;
    };
    const Case cases[] = {
        {"xterm-256color", false, true, true, false, false},
        {"alacritty", true, false, true, true, false},
        {"alacritty-direct", true, false, true, true, false},
        {"xterm-kitty", true, false, true, false, false},
        {"tmux-256color", false, true, true, false, true},
        {"screen", false, false, false, false, true},
        {"linux", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        DecoderSettings keys{.erase = 8};
        terminalSetup(lookupIn(entry), c.term).applyTo(keys);
        EXPECT_EQ(keys.kittyKeyboard, c.kitty) << c.term;
        EXPECT_EQ(keys.modifyOtherKeys, c.modifyOtherKeys) << c.term;
        EXPECT_EQ(keys.queried, c.queried) << c.term;
        EXPECT_EQ(keys.lineFeedIsEnter, c.lineFeedIsEnter) << c.term;
        EXPECT_EQ(keys.applicationKeypad, c.applicationKeypad) << c.term;
        EXPECT_EQ(keys.erase, 8) << c.term;
    }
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

} // namespace
} // namespace carryon
