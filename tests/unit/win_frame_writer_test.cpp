// The Windows edition's frame writer on a fake console: the console shows
// the screen model's rows after each frame, each frame is one batch of
// calls, and a frame with nothing changed makes no call at all.
#include "win/frame_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_console.hpp"
#include "support/printers.hpp"
#include "support/scripted.hpp"

namespace carryon::win {
namespace {

using Calls = std::vector<std::string>;

struct Writer {
    Writer(int width, int height)
        : screen(width, height), console(width, height), writer(console, width, height, found) {}
    // One frame, and the calls it made.
    Calls frame() {
        // The calls are taken away with each frame, so a test sees what this frame did and not
        // what earlier ones left in the list.
        writer.frame(screen);
        return console.takeCalls();
    }
    void expectShown() {
        EXPECT_EQ(console.rows(), carryon::testing::rows(screen));
        EXPECT_TRUE(console.allLightGreyOnBlack());
    }

    static constexpr CursorLook found{underlineSize, true};
    ConsoleState screen;
    testing::FakeConsole console;
    FrameWriter writer;
};

TEST(FrameWriter, TheFirstFrameHidesTheCursorAndWritesEveryCellInOneCall) {
    Writer w(20, 5);
    w.screen.writeLine("Hello");
    // Calls read as row,column and then rows x columns, so the whole screen of 20 by 5 is "1,1
    // 5x20". The cursor is hidden before the cells are written.
    EXPECT_EQ(w.frame(), (Calls{"look 25 hidden", "write 1,1 5x20"}));
    w.expectShown();
    EXPECT_EQ(w.console.rows()[4], "");  // what stood there before is gone
}

TEST(FrameWriter, NothingChangedMakesNoCall) {
    Writer w(20, 5);
    w.screen.writeLine("Hello");
    w.frame();
    EXPECT_EQ(w.frame(), Calls{});
    w.screen.moveCursor(3, 7);  // with the cursor hidden, where it stands shows nowhere
    w.screen.putText("");
    EXPECT_EQ(w.frame(), Calls{});
    // Showing the cursor does take calls, which are dropped here; the frame after it must be
    // silent again.
    w.screen.setCursorStyle(CursorStyle::underline);
    w.frame();
    EXPECT_EQ(w.frame(), Calls{});
}

TEST(FrameWriter, ChangedCellsAreWrittenAsTheOneRectangleThatHoldsThem) {
    Writer w(20, 6);
    w.screen.writeLine("first");
    w.frame();
    w.screen.moveCursor(2, 3);
    w.screen.putText("ab");
    w.screen.moveCursor(4, 10);
    w.screen.putText("c");
    // The changed cells are columns 3 and 4 of row 2 and column 10 of row 4. Rows 2 to 4 and
    // columns 3 to 10 hold them, 3 by 8, with the unchanged cells between them written along.
    EXPECT_EQ(w.frame(), Calls{"write 2,3 3x8"});
    w.expectShown();
    w.screen.moveCursor(1, 2);
    w.screen.putText("I");  // "fIrst": one cell
    EXPECT_EQ(w.frame(), Calls{"write 1,2 1x1"});
    w.expectShown();
}

TEST(FrameWriter, ScrollsMoveRowsOneToHMinusOneInOneCallAndRowHStays) {
    Writer w(10, 4);
    for (const char* line : {"one", "two", "three"}) w.screen.writeLine(line);
    w.frame();
    w.console.cell(4, 1) = {u'#', lightGreyOnBlack};  // row H, where the game never writes
    // Before this line rows 1 to 3 hold "two", "three" and a blank, as the third line has already
    // scrolled once. Scrolling the console by one brings "three" to row 1, which leaves just the
    // four cells of "four" in row 2 to write.
    w.screen.writeLine("four");
    EXPECT_EQ(w.frame(), (Calls{"scroll 1-3 by 1", "write 2,1 1x4"}));
    EXPECT_EQ(w.console.rows(), (std::vector<std::string>{"three", "four", "", "#"}));
}

TEST(FrameWriter, ScrollsThatLeaveNoRowAreWrittenInstead) {
    Writer w(10, 4);
    w.screen.writeLine("old");
    w.frame();
    // These four lines scroll the three moving rows three times, so nothing of the last frame is
    // left to move. The model ends with "c" and "d" in rows 1 and 2; three columns are written
    // because "old" has to be blanked.
    for (const char* line : {"a", "b", "c", "d"}) w.screen.writeLine(line);
    EXPECT_EQ(w.frame(), Calls{"write 1,1 2x3"});
    w.expectShown();
}

TEST(FrameWriter, AClearWritesEveryCellAgain) {
    Writer w(10, 4);
    for (const char* line : {"one", "two", "three", "four"}) w.screen.writeLine(line);
    w.frame();
    w.console.cell(2, 5) = {u'?', lightGreyOnBlack};  // not the model's: a clear rewrites it too
    w.screen.clearScreen();
    w.screen.writeLine("x");
    // The planted "?" differs from what the writer last wrote without the writer knowing, so
    // comparing frames would miss it. A clear must therefore write all 4 by 10 cells.
    EXPECT_EQ(w.frame(), Calls{"write 1,1 4x10"});
    w.expectShown();
}

TEST(FrameWriter, TheCursorIsPlacedAndGivenItsLookOnlyWhenThatChanges) {
    Writer w(10, 4);
    w.frame();
    struct Step {
        const char* name;
        CursorStyle style;
        Position at;
        Calls calls;
    };
    // The steps share one writer, so the calls expected depend on the step before. Column 11 on a
    // screen 10 wide is shown at column 10. Hiding at 1,1 does not move the console's cursor, so
    // showing it at 3,10 afterwards needs no "place".
    const Step steps[] = {
        {"shown as the underline", CursorStyle::underline, {2, 3}, {"place 2,3", "look 25 shown"}},
        {"the half block in the same place", CursorStyle::halfBlock, {2, 3}, {"look 50 shown"}},
        {"moved", CursorStyle::halfBlock, {2, 4}, {"place 2,4"}},
        {"pendingWrap: the row's last cell", CursorStyle::underline, {3, 11},
            {"place 3,10", "look 25 shown"}},
        {"hidden, keeping its size", CursorStyle::hidden, {1, 1}, {"look 25 hidden"}},
        {"shown where it was", CursorStyle::underline, {3, 10}, {"look 25 shown"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        w.screen.moveCursor(step.at.row, step.at.column);
        w.screen.setCursorStyle(step.style);
        EXPECT_EQ(w.frame(), step.calls);
    }
}

TEST(FrameWriter, BellsRingOnceEachAfterTheCells) {
    Writer w(10, 4);
    w.frame();
    w.screen.putText("a");
    w.screen.beep();
    w.screen.beep();
    // Two beeps become one call with their count, and the next frame finds none left to ring.
    EXPECT_EQ(w.frame(), (Calls{"write 1,1 1x1", "ring 2"}));
    EXPECT_EQ(w.frame(), Calls{});
}

TEST(FrameWriter, TheLastFramePlacesTheCursorAtTheOutputPosition) {
    Writer w(10, 4);
    w.screen.writeLine("bye");
    // With no frame before it, finish also does the work of the first one. The cursor is placed
    // although it is hidden, at row 2, where the line end after "bye" left the output position.
    w.writer.finish(w.screen);
    EXPECT_EQ(w.console.takeCalls(), (Calls{"look 25 hidden", "write 1,1 4x10", "place 2,1"}));
    w.expectShown();
}

TEST(FrameWriter, CodePage437IsShownByItsGlyphs) {
    Writer w(10, 3);
    // Each byte fills one cell, control codes included: 0x1B shows as a left arrow and does not
    // start an escape sequence.
    w.screen.putText("\x01\x82\xB0\xDB\x1B");
    w.frame();
    EXPECT_EQ(w.console.rows()[0], "\u263A\u00E9\u2591\u2588\u2190");
}

}  // namespace
}  // namespace carryon::win
