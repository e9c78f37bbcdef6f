/*
 * Drives ConsoleState with writes, moves and clears, then compares its rows, output position and
 * counters with worked-out values. Output goes to a viewport one row shorter than the screen, so a
 * row end on the row above the last one scrolls and the last row stays blank. Filling the last
 * column parks the position at column W + 1, a pending wrap that the next character or line end
 * resolves. The object behind changes() counts what happened, so a reader that kept an earlier
 * count can ask what came later, and it holds rows that left the screen until leftRowsTaken() is
 * called. The tests share no state, as they build their own screens.
 */
#include "console/console_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/printers.hpp"
#include "support/scripted.hpp"

namespace carryon {
namespace {

using testing::rows;
using testing::usedRows;
using Rows = std::vector<std::string>;

// The first `count` rows of the screen, trailing blanks trimmed.
Rows topRows(const ConsoleState& screen, int count) {
    Rows all = rows(screen);
    // Resizing cuts the list to the rows of interest; a count above the screen height would append
    // empty strings that look like blank rows.
    all.resize(static_cast<std::size_t>(count));
    return all;
}

// Writes `count` distinct characters from the output position on.
std::string filler(int count, char first = 'a') {
    std::string text;
    // The letters repeat after 26, so a misplaced character shows up in a comparison as long as
    // the text is shorter than that.
    for (int i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
    return text;
}

// writeLine is the text followed by one line end. Ten characters in width 10 end in a pending
// wrap, and the line end uses that up, so the position is row 2 and not row 3. The eleventh
// character needs row 2, which puts the next output on row 3.
TEST(Screen, WriteLineAtColumnOneTakesTheRowsItNeeds) {
    constexpr int W = 10;
    const std::string exactly = filler(W);
    const std::string oneMore = filler(W + 1);
    struct Case {
        const char* name;
        std::string text;
        Rows expected;   // rows 1 to 3
        Position after;  // where the next output starts
    } cases[] = {
        {"empty", "", {"", "", ""}, {2, 1}},
        {"exactly W", exactly, {exactly, "", ""}, {2, 1}},
        {"W + 1", oneMore, {exactly, oneMore.substr(W), ""}, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(W, 6);
        screen.writeLine(c.text);
        EXPECT_EQ(topRows(screen, 3), c.expected);
        EXPECT_EQ(screen.cursorPosition(), c.after);
        // The furthest case ends on row 3, above the viewport's bottom row 5, so nothing may have
        // scrolled.
        EXPECT_EQ(screen.changes().now().scrolls, 0u);
    }
}

// The pieces are 14, 7 and 36 characters long. At width 40, 21 columns are taken and 19 are left,
// so the last piece moves whole to row 2. At width 80 the total of 57 fits. With the 11-character
// name the total is 61, which fills a row of 61 exactly and must not break.
TEST(Screen, AnnouncementBreaksBeforeItsThirdPieceOnlyWhenItDoesNotFit) {
    const char* last = "! Do you want to come with me? (Y/N)";
    struct Case {
        int width;
        Rows expected;
    } cases[] = {
        {40, {"I am going to Alabama", last, ""}},
        {80, {"I am going to Alabama! Do you want to come with me? (Y/N)", "", ""}},
        // The longest name still fits 80 columns: 61 characters.
        {61, {"I am going to Afghanistan! Do you want to come with me? (Y/N)", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ConsoleState screen(c.width, 25);
        screen.writeText("I am going to ");
        screen.writeText(c.width == 61 ? "Afghanistan" : "Alabama");
        screen.writeLine(last);
        EXPECT_EQ(topRows(screen, 3), c.expected);
        // Output resumes on the row after the last used one, even when that row was filled to its
        // last column. The parentheses around Position keep the comma in its braces from splitting
        // the macro's arguments.
        EXPECT_EQ(screen.cursorPosition(), (Position{static_cast<int>(usedRows(screen).size()) + 1, 1}));
    }
}

TEST(Screen, LineEndOnTheBottomRowOfTheViewportScrollsItAndLeavesTheLastRow) {
    ConsoleState screen(8, 5);
    for (const char* text : {"one", "two", "three"}) screen.writeLine(text);
    // putText adds no line end, so row 4, the bottom of the viewport, is filled without scrolling
    // yet.
    screen.putText("four");
    EXPECT_EQ(rows(screen), (Rows{"one", "two", "three", "four", ""}));
    EXPECT_EQ(screen.changes().now().scrolls, 0u);

    screen.lineEnd();
    EXPECT_EQ(rows(screen), (Rows{"two", "three", "four", "", ""}));
    EXPECT_EQ(screen.cursorPosition(), (Position{4, 1}));
    EXPECT_EQ(screen.changes().now().scrolls, 1u);

    // Wrapping past the bottom row scrolls the same way.
    screen.putText("12345678X");
    EXPECT_EQ(rows(screen), (Rows{"three", "four", "12345678", "X", ""}));
    EXPECT_EQ(screen.cursorPosition(), (Position{4, 2}));
    EXPECT_EQ(screen.changes().now().scrolls, 2u);
}

// With height 2 the viewport is row 1 alone. Writing b wraps out of the single column and scrolls
// "a" away, and the line end then scrolls "b" away, which makes two scrolls.
TEST(Screen, SingleRowViewportScrollsOnEveryRowEnd) {
    ConsoleState screen(1, 2);
    screen.putText("ab");
    EXPECT_EQ(rows(screen), (Rows{"b", ""}));
    EXPECT_TRUE(screen.pendingWrap());
    screen.lineEnd();
    EXPECT_EQ(rows(screen), (Rows{"", ""}));
    EXPECT_EQ(screen.cursorPosition(), (Position{1, 1}));
    EXPECT_EQ(screen.changes().now().scrolls, 2u);
}

// The pending wrap and the line end together count as one row end. If both moved down, text of
// exactly the screen width would be followed by a blank row.
TEST(Screen, LineEndInPendingWrapMovesDownOneRowOnly) {
    ConsoleState screen(4, 6);
    screen.putText("abcd");
    EXPECT_TRUE(screen.pendingWrap());
    EXPECT_EQ(screen.cursorPosition(), (Position{1, 5}));
    screen.lineEnd();
    EXPECT_EQ(screen.cursorPosition(), (Position{2, 1}));
    screen.putText("e");
    EXPECT_EQ(usedRows(screen), (Rows{"abcd", "e"}));
}

// A clear has to drop the pending wrap as well as the cells. If the wrap survived, x would land on
// row 2 or, from the viewport's bottom row, cause a scroll.
TEST(Screen, ClearFromPendingWrapPutsTheNextCharacterAtTheTopLeft) {
    for (int row : {1, 4}) {  // 4 is the bottom row of the viewport: no scroll either
        SCOPED_TRACE(row);
        ConsoleState screen(6, 5);
        screen.moveCursor(row, 1);
        screen.putText("abcdef");
        // Stops the test here if the setup did not reach a pending wrap, since the checks below
        // would then prove nothing.
        ASSERT_TRUE(screen.pendingWrap());
        screen.clearScreen();
        EXPECT_EQ(screen.cursorPosition(), (Position{1, 1}));
        screen.putText("x");
        EXPECT_EQ(rows(screen), (Rows{"x", "", "", "", ""}));
        EXPECT_EQ(screen.cursorPosition(), (Position{1, 2}));
        EXPECT_EQ(screen.changes().now().scrolls, 0u);
    }
}

// Text fits when its length is at most W - column + 1. From column 4 of 10 that is 7, so 7
// characters stay and 8 move to row 2. Text longer than W can't fit on any row, yet it still moves
// down first unless it starts at column 1, where moving would gain nothing.
TEST(Screen, WriteTextStartsANewRowOnlyWhenTheTextDoesNotFitWhatIsLeft) {
    constexpr int W = 10;
    struct Case {
        const char* name;
        int column;  // output position before the text
        int length;
        Position start;  // where the text's first character lands
    } cases[] = {
        {"fits exactly", 4, W - 4 + 1, {1, 4}},
        {"one too many", 4, W - 4 + 2, {2, 1}},
        {"longer than W at column 1 wraps in place", 1, W + 3, {1, 1}},
        {"longer than W elsewhere starts on the next row", 2, W + 3, {2, 1}},
        {"one character in the last column", W, 1, {1, W}},
        {"two characters in the last column", W, 2, {2, 1}},
        {"one character in pendingWrap", W + 1, 1, {2, 1}},
        {"empty text at column 5", 5, 0, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(W, 6);
        // Dots bring the position to the wanted column and stay distinguishable from the letters.
        // For column W + 1 ten dots fill the row, which gives the pending wrap.
        screen.putText(std::string(static_cast<std::size_t>(c.column - 1), '.'));
        ASSERT_EQ(screen.cursorPosition(), (Position{1, c.column}));
        const std::string text = filler(c.length, 'A');
        screen.writeText(text);
        // Empty text has no first character to find, so that case only checks that writing it is
        // harmless to the setup.
        if (c.length > 0) {
            EXPECT_EQ(screen.cell(c.start.row, c.start.column), 'A');
        }
        if (c.start.row == 2) {  // the row before keeps only what was there
            EXPECT_EQ(screen.rowText(1), std::string(static_cast<std::size_t>(c.column - 1), '.'));
        }
    }
}

// In a pending wrap no columns are left, and a length of zero still fits in zero columns. Empty
// text therefore must not resolve the wrap, and the line end from writeLine then moves down a
// single row.
TEST(Screen, EmptyTextInPendingWrapFitsAndStaysInPendingWrap) {
    ConsoleState screen(5, 4);
    screen.putText("abcde");
    screen.writeText("");
    EXPECT_TRUE(screen.pendingWrap());
    EXPECT_EQ(screen.cursorPosition(), (Position{1, 6}));
    screen.writeLine("");
    EXPECT_EQ(screen.cursorPosition(), (Position{2, 1}));
}

TEST(Screen, PutTextTakesCodesTenAndThirteenAsLineEndsAndShowsOtherControls) {
    ConsoleState screen(6, 8);
    // Codes 13 and 10 are separate line ends, so the pair after "ef" produces the blank fourth
    // row. The other four control codes take a cell each; with "gh" they fill all six columns of
    // row 5 and leave a pending wrap at column 7.
    screen.putText("ab\ncd\ref\r\ngh\x01\x08\x1b\x7f");
    EXPECT_EQ(usedRows(screen), (Rows{"ab", "cd", "ef", "", "gh\x01\x08\x1b\x7f"}));
    EXPECT_EQ(screen.cursorPosition(), (Position{5, 7}));

    // No fit check: putText starts where the output position is.
    screen.putText("xyz");
    EXPECT_EQ(usedRows(screen), (Rows{"ab", "cd", "ef", "", "gh\x01\x08\x1b\x7f", "xyz"}));

    // A line end in pendingWrap, as code 13, moves down one row.
    ConsoleState full(3, 5);
    full.putText("abc\rd");
    EXPECT_EQ(usedRows(full), (Rows{"abc", "d"}));
}

// Plain char may be signed, so these codes could come back negative. The cells must read as 128 to
// 255 for the comparisons to hold.
TEST(Screen, CodesAbove127AreStoredAsTheyAre) {
    ConsoleState screen(4, 3);
    screen.putText("\x80\xff\xe9");
    EXPECT_EQ(screen.cell(1, 1), 0x80);
    EXPECT_EQ(screen.cell(1, 2), 0xff);
    EXPECT_EQ(screen.cell(1, 3), 0xe9);
}

// Hiding the cursor belongs to the call itself and not to the cells it changes, so empty text
// hides it too.
TEST(Screen, EveryWriteAndClearLeavesTheCursorHidden) {
    const std::vector<std::pair<const char*, std::function<void(ConsoleState&)>>> operations = {
        {"putText", [](ConsoleState& s) { s.putText("x"); }},
        {"putText empty", [](ConsoleState& s) { s.putText(""); }},
        {"writeText", [](ConsoleState& s) { s.writeText("x"); }},
        {"writeText empty", [](ConsoleState& s) { s.writeText(""); }},
        {"writeLine", [](ConsoleState& s) { s.writeLine("x"); }},
        {"lineEnd", [](ConsoleState& s) { s.lineEnd(); }},
        {"lineEnd that scrolls",
            [](ConsoleState& s) {
                // Row 3 is the bottom of the viewport on a screen of height 4, so the line end
                // takes the scrolling path.
                s.moveCursor(3, 1);
                s.lineEnd();
            }},
        {"clearScreen", [](ConsoleState& s) { s.clearScreen(); }},
    };
    for (const auto& [name, operation] : operations) {
        for (CursorStyle style : {CursorStyle::underline, CursorStyle::halfBlock}) {
            SCOPED_TRACE(name);
            ConsoleState screen(10, 4);
            // A visible style is set first, so that finding it hidden afterwards can only come
            // from the operation.
            screen.setCursorStyle(style);
            operation(screen);
            EXPECT_EQ(screen.cursorStyle(), CursorStyle::hidden);
        }
    }
}

// A bell is only counted, and two in a row count as two. Unlike the writes, it leaves the cursor
// style as it was.
TEST(Screen, BeepChangesNeitherScreenNorOutputPosition) {
    ConsoleState screen(10, 4);
    screen.putText("abc");
    screen.setCursorStyle(CursorStyle::underline);
    screen.beep();
    screen.beep();
    EXPECT_EQ(screen.changes().now().bells, 2u);
    EXPECT_EQ(usedRows(screen), (Rows{"abc"}));
    EXPECT_EQ(screen.cursorPosition(), (Position{1, 4}));
    EXPECT_EQ(screen.cursorStyle(), CursorStyle::underline);
}

// Row and column are clamped separately, rows to 1 to 4 and columns to 1 to 11 for a 10 by 5
// screen. Column 11 is accepted because it is the pending wrap position; 12 becomes 11. The
// screen's last row can't be reached: row 5 becomes 4.
TEST(Screen, MoveCursorStaysInsideTheViewportAndColumnsOneToWPlusOne) {
    struct Case {
        Position to, expected;
    } cases[] = {
        // clang-format off
        {{2, 3}, {2, 3}},   {{0, 0}, {1, 1}},   {{5, 11}, {4, 11}},
        {{4, 12}, {4, 11}}, {{-3, 4}, {1, 4}},  {{9, -1}, {4, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.to.row << ',' << c.to.column);
        ConsoleState screen(10, 5);
        screen.moveCursor(c.to.row, c.to.column);
        EXPECT_EQ(screen.cursorPosition(), c.expected);
    }
}

TEST(Screen, CountersTellARendererWhatHappened) {
    ConsoleState screen(5, 3);  // viewport rows 1 and 2
    EXPECT_EQ(screen.changes().now().clears, 0u);
    EXPECT_EQ(screen.changes().now().scrolls, 0u);
    screen.lineEnd();  // row 1 to 2: no scroll
    EXPECT_EQ(screen.changes().now().scrolls, 0u);
    screen.lineEnd();               // at the bottom: scroll
    // Starting at column 1 of the bottom row, 5 characters fill it, the sixth and the eleventh
    // each force a scroll, and with the scroll from the line end above the total is 3.
    screen.putText("abcdefghijk");  // wraps twice from the bottom row
    EXPECT_EQ(screen.changes().now().scrolls, 3u);
    EXPECT_EQ(screen.changes().scrollsAtLastClear(), 0u);

    // A clear does not reset the scroll count. It records the count at that moment, so the
    // difference between the two tells how many scrolls came after the clear.
    screen.clearScreen();
    EXPECT_EQ(screen.changes().now().clears, 1u);
    EXPECT_EQ(screen.changes().now().scrolls, 3u);
    EXPECT_EQ(screen.changes().scrollsAtLastClear(), 3u);

    screen.writeLine("x");
    // x took row 1 and its line end stopped on row 2 without scrolling; the line end after y is
    // the one that brings the count to 4.
    screen.writeLine("y");
    screen.clearScreen();
    EXPECT_EQ(screen.changes().now().clears, 2u);
    EXPECT_EQ(screen.changes().now().scrolls, 4u);
    EXPECT_EQ(screen.changes().scrollsAtLastClear(), 4u);
    EXPECT_EQ(screen.changes().now().bells, 0u);
}

// The rows whose cells each kind of change touches, as a writer that looked
// before it finds them; a scroll moves each row's mark up with it.
TEST(Screen, ChangesMarkTheRowsTheyTouch) {
    using Marked = std::vector<int>;
    // Before each change, "a" is on row 1, "b" on row 2 and the position is at row 2, column 2. So
    // "abcdefgh" puts four characters on row 2 and four on row 3. With "x" and three line ends,
    // the third one scrolls: x's mark moves from row 2 to 1 and the blank row 4 is marked as new.
    // Rows that merely moved up are not marked.
    struct Case {
        const char* name;
        std::function<void(ConsoleState&)> change;
        Marked rows;
    } cases[] = {
        // clang-format off
        {"text on one row", [](ConsoleState& s) { s.putText("x"); }, {2}},
        {"text that wraps", [](ConsoleState& s) { s.putText("abcdefgh"); }, {2, 3}},
        {"a move, a bell, a look", [](ConsoleState& s) {
             s.moveCursor(1, 1);
             s.beep();
             s.setCursorStyle(CursorStyle::halfBlock);
         }, {}},
        {"a line end without a scroll", [](ConsoleState& s) { s.lineEnd(); }, {}},
        {"a scroll: the row that came in", [](ConsoleState& s) { s.putText("\n\n\n"); }, {4}},
        {"a scroll after text: the text's row moved up", [](ConsoleState& s) { s.putText("x\n\n\n"); }, {1, 4}},
        {"a clear", [](ConsoleState& s) { s.clearScreen(); }, {1, 2, 3, 4, 5}},
        {"rows apart", [](ConsoleState& s) {
             s.moveCursor(1, 1);
             s.putText("q");
             s.moveCursor(4, 1);
             s.putText("r");
         }, {1, 4}},
        {"text, then a scroll", [](ConsoleState& s) {
             s.moveCursor(4, 1);
             s.putText("r\n");
         }, {3, 4}},
    };
    // clang-format on
    // Where the writers saw everything before the change, only what
    // changed since is looked at; the rows found are the same.
    for (const Case& c : cases)
        for (const bool allSeen : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (allSeen ? ", all seen before" : ""));
            ConsoleState screen(5, 5);  // viewport rows 1 to 4
            screen.putText("a\nb");
            // The edit count is the reader's place in time. It has to be taken after the setup
            // text and before the change, or the setup's own rows would be reported too.
            const std::uint64_t seen = screen.changes().now().edits;
            if (allSeen) screen.leftRowsTaken();
            c.change(screen);
            Marked marked, found;
            for (int row = 1; row <= screen.height(); ++row)
                if (screen.changes().rowChangedSince(row, seen)) marked.push_back(row);
            const ScreenChanges& changes = screen.changes();
            // Walks from one changed row to the next, searching again from the row after each hit.
            // A result above the given last row means there are no more, which ends the loop. It
            // must find the same rows as asking about each one in turn.
            for (int row = changes.nextChangedRow(1, 5, seen); row <= 5;
                 row = changes.nextChangedRow(row + 1, 5, seen))
                found.push_back(row);
            EXPECT_EQ(marked, c.rows);
            EXPECT_EQ(found, c.rows);
        }
}

// Lines of other lengths than the rows they scroll into, wraps, a clear:
// no row ever has a cell other than blank after its bound.
TEST(Screen, NoRowHasTextAfterItsBound) {
    ConsoleState screen(5, 5);
    const auto check = [&](int step) {
        for (int row = 1; row <= screen.height(); ++row) {
            const auto text = static_cast<int>(screen.rowText(row).size());
            EXPECT_GE(screen.rowTextBound(row), text) << "step " << step << ", row " << row;
        }
    };
    // Since 3 and 8 share no factor, eight steps in a row give each length from 1 to 8 once: 1, 4,
    // 7, 2, 5, 8, 3, 6. Lengths above 5 wrap, and long and short lines follow each other through
    // the same rows. The clear comes after two such rounds, leaving one round to run on cleared
    // rows.
    for (int step = 0; step < 24; ++step) {
        if (step == 16) screen.clearScreen();
        screen.putText(filler(step * 3 % 8 + 1) + "\n");
        check(step);
    }
}

// The rows that left after the first `seen`, each with the clears before it.
std::vector<std::pair<std::string, std::uint64_t>> leftSince(const ConsoleState& screen, std::uint64_t seen) {
    std::vector<std::pair<std::string, std::uint64_t>> left;
    // The cells are copied into strings, so the result stays usable after the screen changes or
    // lets go of its held rows.
    for (const auto& row : screen.changes().rowsSince(seen)) left.emplace_back(row.cells, row.clearsBefore);
    return left;
}

TEST(Screen, RowsLeavingTheScreenAreKeptWholeInOrder) {
    using Left = std::vector<std::pair<std::string, std::uint64_t>>;
    ConsoleState screen(4, 5);
    // This clear still counts, which is why the rows that leave next carry a clear count of 1.
    screen.clearScreen();  // a blank screen: nothing leaves
    EXPECT_EQ(screen.changes().now().rowsLeft, 0u);

    screen.putText("ab\n\ncd\nef\ngh");  // the fifth row scrolls "ab" off
    // Rows leave at full width with their trailing blanks, unlike the trimmed rows the other tests
    // compare.
    EXPECT_EQ(leftSince(screen, 0), (Left{{"ab  ", 1}}));

    screen.clearScreen();  // every row down to the last one that is not blank, then the clear
    // The rows pushed out by a clear carry the count from before it, so they read 1 although the
    // counter then stands at 2. The blank row leaves as well because written rows follow it.
    EXPECT_EQ(leftSince(screen, 1), (Left{{"    ", 1}, {"cd  ", 1}, {"ef  ", 1}, {"gh  ", 1}}));
    EXPECT_EQ(screen.changes().now().clears, 2u);

    screen.putText("x\n\n");
    screen.clearScreen();  // blank rows below the last written one do not leave
    // Five rows had left before, one by scrolling and four by the clear, so asking from 5 yields
    // just the new one.
    EXPECT_EQ(leftSince(screen, 5), (Left{{"x   ", 2}}));
    EXPECT_EQ(screen.changes().now().rowsLeft, 6u);
    EXPECT_EQ(leftSince(screen, 0).size(), 6u);  // every one kept for a reader that lags
}

// The rows that left are held, however many, until every writer has taken
// them; then none is held, the count goes on, and a writer that lagged
// reads the rows that left after.
TEST(Screen, RowsThatLeftAreHeldUntilTheWritersTookThem) {
    for (const auto& [width, height] : {std::pair{1, 2}, std::pair{80, 25}, std::pair{1000, 2}}) {
        SCOPED_TRACE(::testing::Message() << width << 'x' << height);
        ConsoleState screen(width, height);
        // Runs on the count of rows that left, not of lines written: with height 2 each line
        // pushes one out, while with height 25 the first 23 lines only fill the viewport, so 3023
        // lines are needed.
        for (int i = 0; screen.changes().now().rowsLeft < 3000; ++i) screen.writeLine(std::to_string(i % 10));
        const auto left = leftSince(screen, 0);
        // Must stop on a mismatch, because back() on an empty list below would be undefined.
        ASSERT_EQ(left.size(), 3000u);
        // Rows leave in the order they were written, so the 3000th is the line for i = 2999, whose
        // last digit is 9.
        EXPECT_EQ(left.back().first, "9" + std::string(static_cast<std::size_t>(width - 1), ' '));
        screen.leftRowsTaken();
        EXPECT_EQ(screen.changes().heldRows(), 0u);
        EXPECT_TRUE(leftSince(screen, 0).empty());
        screen.writeLine("x");
        EXPECT_EQ(screen.changes().now().rowsLeft, 3001u);
        // A reader that asks from 0 gets just the row still held, though 3001 have left; the
        // numbering goes on across the release, so asking from 3001 gives none.
        EXPECT_EQ(leftSince(screen, 0).size(), 1u);
        EXPECT_EQ(leftSince(screen, 3001).size(), 0u);
    }
}

// The viewport gives up one row of the height, so two rows are the least that leave a row to write
// on. The 1 by 2 screen is the smallest accepted.
TEST(Screen, SizeBelowOneColumnOrTwoRowsIsRefused) {
    EXPECT_THROW(ConsoleState(0, 25), std::invalid_argument);
    EXPECT_THROW(ConsoleState(80, 1), std::invalid_argument);
    EXPECT_NO_THROW(ConsoleState(1, 2));
}

}  // namespace
}  // namespace carryon
