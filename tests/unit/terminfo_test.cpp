#include "posix/terminfo.hpp"

#include <gtest/gtest.h>

#include "console/keys.hpp"

namespace carryon {
namespace {

// xterm-256color is in ncurses-base, on every Debian system.
TEST(TerminalDescription, ReadsStandardAndExtendedStrings) {
    const TerminalDescription xterm("xterm-256color");
    ASSERT_FALSE(xterm.empty());
    struct Case {
        const char* capability;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"kich1", "\x1b[2~"},
        {"smkx", "\x1b[?1h\x1b="},
        {"kLFT5", "\x1b[1;5D"},     // extended
        {"Se", "\x1b[2 q"},         // extended
        {"cols", std::nullopt},     // a number, not a string
        {"kNoSuch", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(xterm.string(c.capability), c.value) << c.capability;
    EXPECT_EQ(xterm.lookup()("kdch1"), "\x1b[3~");
}

TEST(TerminalDescription, NoUsableEntryIsAnEmptyDescription) {
    for (const char* term : {"", "no-such-terminal-anywhere", "../../etc/passwd", "xterm/../xterm"}) {
        const TerminalDescription description(term);
        EXPECT_TRUE(description.empty()) << term;
        EXPECT_EQ(description.string("kich1"), std::nullopt) << term;
    }
}

TEST(TerminalDescription, TwoDescriptionsAtOnceKeepTheirOwnEntries) {
    const TerminalDescription console("linux");
    const TerminalDescription xterm("xterm-256color");
    EXPECT_EQ(console.string("kf1"), "\x1b[[A");
    EXPECT_EQ(xterm.string("kf1"), "\x1bOP");
    const TerminalDescription again("linux");
    EXPECT_EQ(again.string("kf1"), "\x1b[[A");
    EXPECT_EQ(describedKeys(xterm.lookup()).empty(), false);
}

} // namespace
} // namespace carryon
