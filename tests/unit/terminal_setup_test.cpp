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
const std::string queries = "\x1bP$q q\x1b\\\x1b[c";

TEST(TerminalSetup, EachTerminalIsAskedWhatItUnderstands) {
    struct Case {
        const char* term;
        Entry entry;
        std::string enter, queries, leave;
        bool kitty;
    };
    const Entry xtermEntry{{"smkx", xtermKeypad}, {"rmkx", xtermNormal}, {"Ss", "\x1b[%p1%d q"}};
    const Case cases[] = {
        {"xterm-256color", xtermEntry, xtermKeypad + "\x1b[>4;2m\x1b[?4m", queries,
         "\x1b[>4m" + xtermNormal, false},
        {"xterm", {}, "\x1b[>4;2m\x1b[?4m", queries, "\x1b[>4m", false},
        {"tmux-256color", xtermEntry, xtermKeypad + "\x1b[>4;2m\x1b[?4m", queries,
         "\x1b[>4m" + xtermNormal, false},
        {"st-256color", xtermEntry, xtermKeypad, queries, xtermNormal, false},
        {"rxvt-unicode-256color", {{"smkx", "\x1b="}, {"rmkx", "\x1b>"}}, "", queries, "", false},
        {"konsole", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, xtermKeypad, queries,
         xtermNormal, false},
        {"xterm-kitty", {{"smkx", "\x1b[?1h"}, {"rmkx", "\x1b[?1l"}}, "\x1b[?1h\x1b[>1u", queries,
         "\x1b[<u\x1b[?1l", true},
        {"alacritty", xtermEntry, xtermKeypad + "\x1b[>1u", queries, "\x1b[<u" + xtermNormal, true},
        {"foot", {}, "\x1b[>1u", queries, "\x1b[<u", true},
        // GNU screen prints a DCS string; the Linux console too.
        {"screen-256color", {{"smkx", xtermKeypad}, {"rmkx", xtermNormal}}, xtermKeypad, "",
         xtermNormal, false},
        {"screen.xterm-256color", xtermEntry, xtermKeypad, "", xtermNormal, false},
        {"linux", {}, "", "", "", false},
        // An emulator nobody named, whose entry has DECSCUSR.
        {"contour", xtermEntry, xtermKeypad, queries, xtermNormal, false},
        {"vt100", {{"smkx", "\x1b[?1h\x1b="}, {"rmkx", "\x1b[?1l\x1b>"}}, xtermKeypad, "",
         xtermNormal, false},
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
    }
}

TEST(TerminalSetup, TheCursorShapeGivenBackIsTheBestKnown) {
    struct Case {
        const char* name;
        std::optional<int> answered;
        Entry entry;
        std::string restore;
    };
    const Case cases[] = {
        {"the answer", 2, {{"Se", "\x1b[0 q"}}, "\x1b[2 q"},
        {"an answer of 0", 0, {{"Se", "\x1b[2 q"}}, "\x1b[0 q"},
        {"a blinking underline", 3, {}, "\x1b[3 q"},
        {"the entry's Se", std::nullopt, {{"Se", "\x1b[2 q"}}, "\x1b[2 q"},
        {"an empty Se", std::nullopt, {{"Se", ""}}, "\x1b[0 q"},
        {"nothing known", std::nullopt, {}, "\x1b[0 q"},
    };
    for (const Case& c : cases) {
        TerminalReplies replies;
        replies.cursorStyle = c.answered;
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
