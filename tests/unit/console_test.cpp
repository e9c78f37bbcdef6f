#include "console/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/printers.hpp"
#include "support/scripted.hpp"
#include "support/snapshots.hpp"

namespace carryon {
namespace {

using testing::ScriptedKeyboard;
using testing::SnapshotFixture;
using testing::usedRows;
using Rows = std::vector<std::string>;
using Script = std::function<void(ScriptedKeyboard&)>;

const std::string prompt = "What are you going to bring? ";
const KeyText home = scanKey(keys::scan::home);
const KeyText left = scanKey(keys::scan::left);
const KeyText insert = scanKey(keys::scan::insert);

// `count` distinct letters.
std::string letters(std::size_t count, char first = 'a') {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(first + static_cast<int>(i % 26));
    return text;
}

// readAnswer's answer, or nothing when the run ended (a break, or the
// script ran out).
std::optional<Text> readAnswer(SnapshotFixture& f, std::string_view text = prompt) {
    try {
        return f.console.readAnswer(text);
    } catch (const EndOfRun&) {
        return std::nullopt;
    }
}

TEST(ReadAnswer, WritesThePromptExactlyWhereTheOutputPositionIs) {
    struct Case {
        const char* name;
        int width, height;
        std::string before;  // written before the prompt
        Rows expected;       // the rows used, after "x" and Enter
        Position typingAt;   // where the cursor waits for the first key
    } cases[] = {
        // clang-format off
        {"at column 1", 80, 25, "", {prompt + "x"}, {1, 30}},
        {"not fitting the row: no new row before it", 80, 25, std::string(74, '.'),
         {std::string(74, '.') + "What a", "re you going to bring? x"}, {2, 24}},
        {"ending in the last column: the line starts on the next row", 29, 25, "",
         {"What are you going to bring?", "x"}, {2, 1}},
        {"after a row of exactly W", 29, 25, std::string(29, '-'),
         {std::string(29, '-'), "What are you going to bring?", "x"}, {3, 1}},
        {"ending in the last column of the viewport: it scrolls", 29, 3, "-\n",
         {"x"}, {2, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f(c.width, c.height);
        f.screen.putText(c.before);
        f.keyboard.typeSlowly("x\r");
        EXPECT_EQ(readAnswer(f), "x");
        EXPECT_EQ(usedRows(f.screen), c.expected);
        ASSERT_FALSE(f.display.shots.empty());
        EXPECT_EQ(f.display.shots[0].cursor, c.typingAt);
        EXPECT_EQ(f.display.shots[0].style, CursorStyle::underline);
    }
}

TEST(ReadAnswer, EchoesEachCharacterAndShowsTheCursorOnlyWhileWaiting) {
    SnapshotFixture f;
    f.keyboard.typeSlowly("pear\r");
    EXPECT_EQ(readAnswer(f), "pear");
    const auto& shots = f.display.shots;
    ASSERT_EQ(shots.size(), 5u);  // before each of the five keys
    for (std::size_t typed = 0; typed < shots.size(); ++typed) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(
            shots[typed].rows[0], prompt.substr(0, 28) + (typed ? " " + std::string("pear", typed) : ""));
        EXPECT_EQ(shots[typed].cursor, (Position{1, 30 + static_cast<int>(typed)}));
        EXPECT_EQ(shots[typed].style, CursorStyle::underline);
    }
    EXPECT_EQ(f.screen.cursorStyle(), CursorStyle::hidden);
    EXPECT_EQ(f.screen.cursorPosition(), (Position{2, 1}));
    EXPECT_EQ(usedRows(f.screen), (Rows{prompt + "pear"}));
}

// The editor tells the line which characters were typed ahead, so that
// they enter in groups (the groups' rules are the line's own).
TEST(ReadAnswer, CharactersTypedAheadEnterInGroups) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    struct Case {
        const char* name;
        std::size_t before;  // characters typed one at a time first
        Text answer;
    } cases[] = {
        {"the first group fits, the rest is refused", 239, std::string(239, '.') + twenty.substr(0, 16)},
        {"the first group is refused, the rest fits", 240, std::string(240, '.') + twenty.substr(16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f;
        f.keyboard.typeSlowly(std::string(c.before, '.')).typeAhead(twenty).typeSlowly("\r");
        EXPECT_EQ(readAnswer(f), c.answer);
        EXPECT_EQ(f.screen.changes().now().bells, 1u);
    }
}

TEST(ReadAnswer, LineEndingInTheLastColumnLeavesTheCursorOnTheNextRow) {
    struct Case {
        const char* name;
        int width, height;
        std::size_t rowsBefore;  // rows written before the prompt
        std::size_t length;      // characters typed
        Position cursor;         // where the cursor waits after the last one
    } cases[] = {
        {"one row", 80, 25, 0, 51, {2, 1}},
        {"two rows", 80, 25, 0, 51 + 80, {3, 1}},
        {"at the bottom of the viewport: it scrolls", 20, 5, 3, 18, {4, 1}},
    };
    for (const bool typedAhead : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (typedAhead ? ", typed ahead" : ""));
            SnapshotFixture f(c.width, c.height);
            for (std::size_t i = 0; i < c.rowsBefore; ++i) f.screen.writeLine("-");
            const std::string text = letters(c.length);
            if (typedAhead)
                f.keyboard.typeAhead(text);
            else
                f.keyboard.typeSlowly(text);
            f.keyboard.typeSlowly("\r");
            const std::string shortPrompt = c.width == 80 ? prompt : "> ";
            EXPECT_EQ(readAnswer(f, shortPrompt), text);
            EXPECT_EQ(f.display.shots.back().cursor, c.cursor);
            // The next output stands two rows below the end of the answer.
            f.screen.writeLine("next");
            const Rows all = usedRows(f.screen);
            ASSERT_GE(all.size(), 3u);
            EXPECT_EQ(all[all.size() - 3].back(), text.back());
            EXPECT_EQ(all[all.size() - 2], "");
            EXPECT_EQ(all.back(), "next");
            EXPECT_EQ(f.screen.changes().now().bells, 0u);
        }
    }
}

TEST(ReadAnswer, LineSpanningRowsScrollsAtTheBottomOfTheViewport) {
    SnapshotFixture f(20, 4);  // viewport rows 1 to 3
    f.screen.writeLine("one");
    f.screen.writeLine("two");
    const std::string text = letters(40);
    f.keyboard.typeSlowly(text).typeSlowly("\b\b\b\r");
    EXPECT_EQ(readAnswer(f, "> "), text.substr(0, 37));
    const auto& shots = f.display.shots;
    ASSERT_EQ(shots.size(), 44u);
    // After all 40: "> " and 18 on the first row, 20, then 2.
    EXPECT_EQ(shots[40].rows, (Rows{"> " + text.substr(0, 18), text.substr(18, 20), text.substr(38), ""}));
    EXPECT_EQ(shots[40].cursor, (Position{3, 3}));
    // Three Backspaces later the last row is blank again and the cursor
    // stands after the 37th character.
    EXPECT_EQ(shots[43].rows, (Rows{"> " + text.substr(0, 18), text.substr(18, 19), "", ""}));
    EXPECT_EQ(shots[43].cursor, (Position{2, 20}));
    EXPECT_EQ(f.screen.cursorPosition(), (Position{3, 1}));
    EXPECT_EQ(f.screen.changes().now().scrolls, 2u);
}

TEST(ReadAnswer, RefusedLineIsFollowedByRedoFromStartAndAFreshPrompt) {
    struct Case {
        const char* name;
        std::vector<std::string> refusedLines;
    } cases[] = {
        {"a comma", {"a,b"}},
        {"text after the closing quote", {"\"a\"b"}},
        {"twice", {",", "pear,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f;
        Rows expected;
        for (const std::string& line : c.refusedLines) {
            f.keyboard.typeSlowly(line).keys({insert}).typeSlowly("\r");
            expected.insert(expected.end(), {prompt + line, "", "Redo from start"});
        }
        f.keyboard.typeSlowly("ok\r");
        expected.push_back(prompt + "ok");
        EXPECT_EQ(readAnswer(f), "ok");
        EXPECT_EQ(usedRows(f.screen), expected);
        EXPECT_EQ(f.screen.cursorPosition(), (Position{static_cast<int>(expected.size()) + 1, 1}));
        // The new line starts empty, with insertMode off.
        const std::size_t firstWaitOfLastLine = f.display.shots.size() - 3;
        EXPECT_EQ(
            f.display.shots[firstWaitOfLastLine].cursor, (Position{static_cast<int>(expected.size()), 30}));
        EXPECT_EQ(f.display.shots[firstWaitOfLastLine].style, CursorStyle::underline);
    }
}

TEST(ReadAnswer, BreakEndsTheRunAfterItsTwoTexts) {
    const KeyText ctrlC = charKey(keys::ctrlC);
    const KeyText ctrlBreak = scanKey(keys::scan::ctrlBreak);
    struct Case {
        const char* name;
        Script script;          // up to the break
        std::string breakRow;   // the row of the typed text and "*Break*"
        std::size_t discarded;  // keys dropped before "*Break*"
    } cases[] = {
        // clang-format off
        {"Ctrl+C after the typed text", [&](auto& k) { k.typeSlowly("abc"); k.keys({ctrlC}); },
         prompt + "abc*Break*", 0},
        {"Ctrl+Break", [&](auto& k) { k.typeSlowly("abc"); k.keys({ctrlBreak}); }, prompt + "abc*Break*", 0},
        {"on an empty line", [&](auto& k) { k.keys({ctrlC}); }, prompt + "*Break*", 0},
        {"the cursor not at the end",
         [&](auto& k) { k.typeSlowly("abcdef"); k.keys({left}); k.keys({left}); k.keys({home}); k.keys({ctrlC}); },
         prompt + "abcdef*Break*", 0},
        {"the cursor in the middle of a line typed over",
         [&](auto& k) { k.typeSlowly("abcdef"); k.keys({home}); k.typeSlowly("XY"); k.keys({ctrlC}); },
         prompt + "XYcdef*Break*", 0},
        {"the waiting group entered, type-ahead after the break discarded",
         [](auto& k) { k.typeAhead("ab\x03" "cd\r"); }, prompt + "ab*Break*", 3},
        {"a second break typed ahead is discarded too",
         [&](auto& k) { k.typeSlowly("x"); k.keys({ctrlC, ctrlBreak, charKey('y')}); }, prompt + "x*Break*", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f;
        c.script(f.keyboard);
        f.keyboard.typeAhead("kmn");  // the key for "Hit any key", and two more
        EXPECT_THROW(f.console.readAnswer(prompt), EndOfRun);
        const Rows expected = {c.breakRow, "Hit any key to return to system"};
        EXPECT_EQ(usedRows(f.screen), expected);
        EXPECT_EQ(f.screen.cursorPosition(), (Position{3, 1}));
        // Shown before the key was awaited, with the cursor hidden.
        ASSERT_FALSE(f.display.shots.empty());
        EXPECT_EQ(f.display.shots.back().rows[0], c.breakRow);
        EXPECT_EQ(f.display.shots.back().rows[1], expected[1]);
        EXPECT_EQ(f.display.shots.back().style, CursorStyle::hidden);
        EXPECT_GT(f.keyboard.pausedMilliseconds(), 0);
        EXPECT_EQ(f.keyboard.discarded(), c.discarded + 2);  // "mn" after the key
        EXPECT_TRUE(f.keyboard.finished());
    }
}

// A key the game waits for may end the run (N, the key after a break), and
// what was typed after it belongs to the shell: the keyboard reads no
// further than it. The keys of an answer line are read in bulk.
TEST(ReadAnswer, OnlyTheAnswerLineLetsTheKeyboardReadAhead) {
    SnapshotFixture f;
    f.keyboard.typeSlowly("ya\x03k");
    EXPECT_EQ(f.console.waitKey(), "y");
    EXPECT_THROW(f.console.readAnswer(prompt), EndOfRun);
    using enum ReadAhead;
    EXPECT_EQ(f.keyboard.readAheads(), (std::vector<ReadAhead>{toTheKey, bulk, bulk, toTheKey}));
}

TEST(ReadAnswer, BreakAfterALineEndingInTheLastColumnWritesOnTheNextRow) {
    SnapshotFixture f;
    const std::string text = letters(51);
    f.keyboard.typeSlowly(text).keys({charKey(keys::ctrlC)}).typeSlowly("k");
    EXPECT_THROW(f.console.readAnswer(prompt), EndOfRun);
    EXPECT_EQ(usedRows(f.screen), (Rows{prompt + text, "*Break*", "Hit any key to return to system"}));
}

TEST(ReadAnswer, BreakTextsAtTheBottomOfTheViewportScrollIt) {
    SnapshotFixture f(40, 5);  // viewport rows 1 to 4
    for (const char* row : {"one", "two", "three"}) f.screen.writeLine(row);
    f.keyboard.typeSlowly("ab").keys({charKey(keys::ctrlC)}).typeSlowly("k");
    EXPECT_THROW(f.console.readAnswer("> "), EndOfRun);
    EXPECT_EQ(
        testing::rows(f.screen), (Rows{"three", "> ab*Break*", "Hit any key to return to system", "", ""}));
    EXPECT_EQ(f.screen.cursorPosition(), (Position{4, 1}));
}

// A scripted keyboard that notes what the player saw when the pause began.
class PauseWatcher final : public Keyboard {
public:
    PauseWatcher(ScriptedKeyboard& keys, testing::SnapshotDisplay& display)
        : keys_(keys), display_(display) {}
    KeyText pollKey() override { return keys_.pollKey(); }
    bool keyWaiting() override { return keys_.keyWaiting(); }
    void discardKeys() override { keys_.discardKeys(); }
    void awaitKey() override { keys_.awaitKey(); }
    void pause(int milliseconds) override {
        shownAtPause = display_.shots.empty() ? Rows{} : display_.shots.back().rows;
        keys_.pause(milliseconds);
    }
    Rows shownAtPause;

private:
    ScriptedKeyboard& keys_;
    testing::SnapshotDisplay& display_;
};

TEST(ReadAnswer, BreakShowsItsTextsBeforeThePause) {
    ConsoleState screen(80, 25);
    ScriptedKeyboard keys;
    testing::SnapshotDisplay display;
    PauseWatcher keyboard(keys, display);
    Console console(screen, keyboard, display);
    keys.typeAhead("ab\x03").typeSlowly("k");
    EXPECT_THROW(console.readAnswer(prompt), EndOfRun);
    ASSERT_GE(keyboard.shownAtPause.size(), 2u);
    EXPECT_EQ(keyboard.shownAtPause[0], prompt + "ab*Break*");
    EXPECT_EQ(keyboard.shownAtPause[1], "Hit any key to return to system");
}

// ----- The cursor while the editor waits -----------------------------------------------

TEST(EditAnswerLine, TheCursorShowsInsertModeWhileTheEditorWaits) {
    testing::ConsoleFixture f;
    f.screen.putText("? ");
    struct Seen {
        CursorStyle style;
        Position at;
    };
    std::vector<Seen> seen;
    f.keyboard.onAwait = [&] { seen.push_back({f.screen.cursorStyle(), f.screen.cursorPosition()}); };
    for (const KeyText& key : {charKey('a'), insert, charKey('b'), left, charKey(keys::ctrlR),
             scanKey(keys::scan::right), charKey('c'), charKey(keys::enter)})
        f.keyboard.keys({key});
    EXPECT_EQ(f.console.editAnswerLine(), "abc");
    EXPECT_EQ(f.screen.cursorStyle(), CursorStyle::hidden);
    const std::vector<std::pair<CursorStyle, int>> expected = {
        {CursorStyle::underline, 3},  // before a
        {CursorStyle::underline, 4},  // before Insert
        {CursorStyle::halfBlock, 4},  // before b
        {CursorStyle::halfBlock, 5},  // before Left
        {CursorStyle::underline, 4},  // before Ctrl+R: Left switched it off
        {CursorStyle::halfBlock, 4},  // before Right
        {CursorStyle::underline, 5},  // before c
        {CursorStyle::underline, 6},  // before Enter
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].style, expected[i].first) << "wait " << i;
        EXPECT_EQ(seen[i].at, (Position{1, expected[i].second})) << "wait " << i;
    }
}

// A line longer than the screen scrolls the prompt off the top; at every
// wait the cursor is shown inside the viewport.
TEST(EditAnswerLine, LongLinesOnSmallScreensKeepTheCursorInTheViewport) {
    const std::string long120 = [] {
        std::string text;
        for (int i = 0; i < 120; ++i) text += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
        return text;
    }();
    const std::pair<int, int> sizes[] = {{24, 5}, {40, 10}, {132, 43}, {5, 3}, {1, 2}, {2, 2}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        testing::ConsoleFixture f(width, height);
        // Clang before 16 captures no structured binding: the lambda takes copies.
        f.keyboard.onAwait = [&f, width = width, height = height] {
            const Position at = f.screen.cursorPosition();
            EXPECT_TRUE(at.row >= 1 && at.row < height && at.column >= 1 && at.column <= width)
                << ::testing::PrintToString(at);
            EXPECT_NE(f.screen.cursorStyle(), CursorStyle::hidden);
        };
        f.keyboard.typeSlowly(long120).keys({home}).typeSlowly("X").keys({scanKey(keys::scan::end)});
        f.keyboard.typeSlowly("\b\r");
        f.screen.putText(prompt);
        EXPECT_EQ(f.console.editAnswerLine(), "X" + long120.substr(1, 118));
        EXPECT_EQ(f.screen.rowText(height), "");
    }
}

// A display that reads the rows that left the screen at each present, as
// a transcript does, and counts those it could read and the most the
// screen held for it.
class LeftRowReader final : public Display {
public:
    void present(const ConsoleState& screen) override {
        mostHeld = std::max(mostHeld, screen.changes().heldRows());
        for (const auto& row : screen.changes().rowsSince(seen_)) {
            static_cast<void>(row);
            ++read;
        }
        seen_ = screen.changes().now().rowsLeft;
    }
    std::uint64_t read = 0;
    std::size_t mostHeld = 0;

private:
    std::uint64_t seen_ = 0;
};

// Answers typed far ahead are taken without a wait, and each refused one
// scrolls rows off: the display is shown every one of them, and the screen
// holds a screen or two of them at most meanwhile.
TEST(ReadAnswer, KeysTypedFarAheadLetTheDisplaySeeEveryRowThatLeft) {
    for (const auto& [width, height] : {std::pair{1000, 2}, std::pair{80, 25}}) {
        SCOPED_TRACE(::testing::Message() << width << 'x' << height);
        ConsoleState screen(width, height);
        ScriptedKeyboard keyboard;
        std::string answers;
        for (int i = 0; i < 3000; ++i) answers += "a,b\r";
        keyboard.typeAhead(answers + "ok\r");
        LeftRowReader display;
        Console console(screen, keyboard, display);
        EXPECT_EQ(console.readAnswer("?"), "ok");
        display.present(screen);
        EXPECT_GT(screen.changes().now().rowsLeft, 8000u);
        EXPECT_EQ(display.read, screen.changes().now().rowsLeft);
        EXPECT_LE(display.mostHeld, 2u * static_cast<std::size_t>(height) + 4);
    }
}

}  // namespace
}  // namespace carryon
