#include "console/answer_input.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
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
        std::string before;         // written before the prompt
        Rows expected;              // the rows used, after "x" and Enter
        Position typingAt;          // where the cursor waits for the first key
    } cases[] = {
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
        EXPECT_EQ(shots[typed].rows[0], prompt.substr(0, 28) + (typed ? " " + std::string("pear", typed) : ""));
        EXPECT_EQ(shots[typed].cursor, (Position{1, 30 + static_cast<int>(typed)}));
        EXPECT_EQ(shots[typed].style, CursorStyle::underline);
    }
    EXPECT_EQ(f.screen.cursorStyle(), CursorStyle::hidden);
    EXPECT_EQ(f.screen.cursorPosition(), (Position{2, 1}));
    EXPECT_EQ(usedRows(f.screen), (Rows{prompt + "pear"}));
}

TEST(ReadAnswer, BackspaceRemovesTheCharacterBeforeTheCursorOrTheFirstOne) {
    struct Case {
        const char* name;
        Script script;
        Text answer;
    } cases[] = {
        {"at the end", [](auto& k) { k.typeSlowly("abc\b\r"); }, "ab"},
        {"on an empty text: nothing", [](auto& k) { k.typeSlowly("\b\b\r"); }, ""},
        {"more often than there are characters", [](auto& k) { k.typeSlowly("ab\b\b\b\bc\r"); }, "c"},
        {"in the middle", [](auto& k) { k.typeSlowly("abc"); k.keys({left}); k.typeSlowly("\b\r"); }, "ac"},
        {"at position 0 removes the first character",
         [](auto& k) { k.typeSlowly("abc"); k.keys({home}); k.typeSlowly("\b\r"); }, "bc"},
        {"at position 0 twice", [](auto& k) { k.typeSlowly("abc"); k.keys({home}); k.typeSlowly("\b\b\r"); }, "c"},
        {"typed ahead", [](auto& k) { k.typeAhead("abc\b\bd\r"); }, "ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f;
        c.script(f.keyboard);
        EXPECT_EQ(readAnswer(f), c.answer);
        // The cells the removed characters left are blank again.
        EXPECT_EQ(usedRows(f.screen), (Rows{prompt.substr(0, 28) + (c.answer.empty() ? "" : " " + c.answer)}));
        EXPECT_EQ(f.screen.bells(), 0u);
    }
}

TEST(ReadAnswer, BackspaceAtPositionZeroLeavesTheCursorAfterThePrompt) {
    SnapshotFixture f;
    f.keyboard.typeSlowly("abc").keys({home}).typeSlowly("\b");
    EXPECT_EQ(readAnswer(f), std::nullopt);
    EXPECT_EQ(f.display.shots.back().rows[0], prompt + "bc");
    EXPECT_EQ(f.display.shots.back().cursor, (Position{1, 30}));
}

// Fills the line with `length` characters typed one at a time.
Script typedSlowly(std::size_t length) {
    return [length](ScriptedKeyboard& k) { k.typeSlowly(std::string(length, '.')); };
}

TEST(ReadAnswer, TheLineHoldsAtMost255CharactersAndEachRefusedEntryBeepsOnce) {
    const std::string twenty = letters(20, 'A');
    struct Case {
        const char* name;
        std::size_t before;  // characters typed one at a time first
        Script then;
        Text answer;
        std::uint64_t bells;
    } cases[] = {
        {"the 255th is entered", 254, [](auto& k) { k.typeSlowly("x"); }, std::string(254, '.') + "x", 0},
        {"the 256th is refused", 255, [](auto& k) { k.typeSlowly("x"); }, std::string(255, '.'), 1},
        {"two refused, two beeps", 255, [](auto& k) { k.typeSlowly("xy"); }, std::string(255, '.'), 2},
        {"overtyping a full line is allowed", 255, [](auto& k) { k.keys({home}); k.typeSlowly("xyz"); },
         "xyz" + std::string(252, '.'), 0},
        {"overtyping the last character of a full line", 255,
         [](auto& k) { k.keys({left}); k.typeSlowly("x"); }, std::string(254, '.') + "x", 0},
        {"inserting into a full line is refused", 255,
         [](auto& k) { k.keys({home, insert}); k.typeSlowly("x"); }, std::string(255, '.'), 1},
        {"a group that does not fit is refused whole", 254, [](auto& k) { k.typeAhead("xy"); },
         std::string(254, '.'), 1},
        {"groups of 16: the first fits, the rest is refused", 239, [&](auto& k) { k.typeAhead(twenty); },
         std::string(239, '.') + twenty.substr(0, 16), 1},
        {"groups of 16: the first is refused, the rest fits", 240, [&](auto& k) { k.typeAhead(twenty); },
         std::string(240, '.') + twenty.substr(16), 1},
        {"groups of 16: both fit", 235, [&](auto& k) { k.typeAhead(twenty); },
         std::string(235, '.') + twenty, 0},
        {"16 typed ahead are one group", 240, [](auto& k) { k.typeAhead(letters(16)); },
         std::string(240, '.'), 1},
        {"15 typed ahead fill the line", 240, [](auto& k) { k.typeAhead(letters(15)); },
         std::string(240, '.') + letters(15), 0},
        {"a key that is no character ends the group", 254,
         [](auto& k) { k.keys({charKey('x'), scanKey(keys::scan::f1), charKey('y')}); },
         std::string(254, '.') + "x", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotFixture f;
        typedSlowly(c.before)(f.keyboard);
        c.then(f.keyboard);
        f.keyboard.typeSlowly("\r");
        EXPECT_EQ(readAnswer(f), c.answer);
        EXPECT_EQ(f.screen.bells(), c.bells);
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
            EXPECT_EQ(f.screen.bells(), 0u);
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
    EXPECT_EQ(f.screen.scrolls(), 2u);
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
        EXPECT_EQ(f.display.shots[firstWaitOfLastLine].cursor, (Position{static_cast<int>(expected.size()), 30}));
        EXPECT_EQ(f.display.shots[firstWaitOfLastLine].style, CursorStyle::underline);
    }
}

TEST(ReadAnswer, BreakEndsTheRunAfterItsTwoTexts) {
    const KeyText ctrlC = charKey(keys::ctrlC);
    const KeyText ctrlBreak = scanKey(keys::scan::ctrlBreak);
    struct Case {
        const char* name;
        Script script;            // up to the break
        std::string breakRow;     // the row of the typed text and "*Break*"
        std::size_t discarded;    // keys dropped before "*Break*"
    } cases[] = {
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
    EXPECT_EQ(testing::rows(f.screen), (Rows{"three", "> ab*Break*", "Hit any key to return to system", "", ""}));
    EXPECT_EQ(f.screen.cursorPosition(), (Position{4, 1}));
}

// A scripted keyboard that notes what the player saw when the pause began.
class PauseWatcher final : public Keyboard {
public:
    PauseWatcher(ScriptedKeyboard& keys, testing::SnapshotDisplay& display) : keys_(keys), display_(display) {}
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

TEST(AnswerLine, TellsTheScreenWhereItStartsWhileItIsEdited) {
    struct Case {
        const char* name;
        std::string before;  // written first
        int startRow;
        std::size_t toTheBottom;  // characters that fill the viewport's rows from the start
    } cases[] = {
        {"after a prompt", "ab\ncd\nef", 3, 8},
        {"a prompt ending in the last column: the next row", "ab\ncdefg", 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(5, 5);
        screen.putText(c.before);
        EXPECT_EQ(screen.answerLineRow(), std::nullopt);
        {
            AnswerLine line(screen);
            EXPECT_EQ(screen.answerLineRow(), c.startRow);
            line.enter(letters(c.toTheBottom));  // the cursor's cell is below: one scroll
            EXPECT_EQ(screen.answerLineRow(), c.startRow - 1);
            line.enter(letters(10));  // its first row scrolls off the top
            EXPECT_EQ(screen.answerLineRow(), 1);
        }
        EXPECT_EQ(screen.answerLineRow(), std::nullopt);
    }
}

} // namespace
} // namespace carryon
