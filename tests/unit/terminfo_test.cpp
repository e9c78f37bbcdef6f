#include "posix/terminfo.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/keys.hpp"
#include "posix/terminal_mode.hpp"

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
    // clang-format off
    const Case cases[] = {
        {"kich1", "\x1b[2~"},
        {"smkx", "\x1b[?1h\x1b="},
        {"kLFT5", "\x1b[1;5D"},     // extended
        {"Se", "\x1b[2 q"},         // extended
        {"cols", std::nullopt},     // a number, not a string
        {"kNoSuch", std::nullopt},
        {"", std::nullopt},
    };
    // clang-format on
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

// Entries compiled with tic into a folder of the test's own, found through
// TERMINFO. Under LeakSanitizer a refused entry that is not freed fails
// the run.
class CompiledEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::filesystem::temp_directory_path() / ("carryon-terminfo-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const auto source = folder_ / "entries.src";
        std::ofstream(source) << "t-cup|addressing, cols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH,\n"
                                 "t-nocup|no addressing, cols#80, lines#24, cr=\\r, cud1=\\n,\n"
                                 "t-hc|hardcopy, hc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
                                 "t-gn|generic, gn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
                                 "t-gncup|generic but addressing, gn, cols#80, lines#24,"
                                 " cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J,\n"
                                 "t-long|strings at the limit and beyond, cols#80, lines#24,"
                                 " cup=\\E[%i%p1%d;%p2%dH, smkx="
                              << std::string(entryStringLimit, 's')
                              << ", rmkx=" << std::string(entryStringLimit + 1, 'r') << ",\n";
        const std::string tic = "tic -o '" + folder_.string() + "' '" + source.string() + "'";
        ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
        ASSERT_EQ(::setenv("TERMINFO", folder_.c_str(), 1), 0);
    }
    static void TearDownTestSuite() {
        ::unsetenv("TERMINFO");
        std::filesystem::remove_all(folder_);
    }
    static inline std::filesystem::path folder_;
};

// A string the hand-back could not hold whole is as if the entry lacked it.
TEST_F(CompiledEntries, GiveNoStringLongerThanTheLimit) {
    const TerminalDescription description("t-long");
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(description.string("smkx"), std::string(entryStringLimit, 's'));
    EXPECT_EQ(description.string("rmkx"), std::nullopt);
    EXPECT_TRUE(description.addressesCursor());
}

TEST_F(CompiledEntries, TellWhetherTheTerminalPlacesItsCursor) {
    struct Case {
        const char* term;
        bool empty;
        bool addressesCursor;
    };
    // clang-format off
    const Case cases[] = {
        {"t-cup", false, true},
        {"t-nocup", false, false},
        {"t-hc", true, false},     // read, then refused as hardcopy
        {"t-gn", true, false},     // read, then refused as generic
        {"t-gncup", true, false},  // generic, whatever it can do
        {"no-such-terminal", true, true},  // no entry: taken for an xterm
    };
    // clang-format on
    for (const Case& c : cases) {
        const TerminalDescription description(c.term);
        EXPECT_EQ(description.empty(), c.empty) << c.term;
        EXPECT_EQ(description.addressesCursor(), c.addressesCursor) << c.term;
    }
}

}  // namespace
}  // namespace carryon
