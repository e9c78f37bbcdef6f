#include "terminal/row_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace carryon {
namespace {

using Events = std::vector<std::string>;

// A RowStream that records what it is handed: "row <cells>" and "cleared".
class RecordedStream final : public RowStream {
public:
    explicit RecordedStream(const ConsoleState& screen) : RowStream(screen) {}

    void frame(const ConsoleState&, std::string&) override { catchUp(); }
    void finish(const ConsoleState& screen, std::string& out) override { frame(screen, out); }
    void invalidate(int, int) override { takeLeftRows(); }
    void look() {
        std::string out;
        frame(screen(), out);
    }
    void writeRows(int rows) { setWritten(rows); }
    int writtenRows() const { return written(); }

    Events events;

private:
    void rowLeaves(std::string_view cells) override { events.push_back("row " + std::string(cells)); }
    void screenCleared() override { events.emplace_back("cleared"); }
};

TEST(RowStream, RowsThatLeftBeforeItWasMadeAreNotItsBusiness) {
    ConsoleState screen(3, 3);
    screen.putText("a\nb\nc\n");
    screen.clearScreen();
    RecordedStream stream(screen);
    stream.look();
    EXPECT_EQ(stream.events, Events{});
}

// Rows leave from the top: those written for good are counted off, the
// others are handed over in the order they left.
TEST(RowStream, RowsNotYetWrittenAreHandedOverAsTheyLeave) {
    ConsoleState screen(3, 4);
    RecordedStream stream(screen);
    screen.putText("a\nb\nc");
    stream.look();
    stream.writeRows(1);       // "a" written for good
    screen.putText("\nd\ne");  // "a" and "b" scroll off
    stream.look();
    EXPECT_EQ(stream.events, (Events{"row b  "}));
    EXPECT_EQ(stream.writtenRows(), 0);
}

TEST(RowStream, AClearHandsOverItsRowsAndThenTheClear) {
    ConsoleState screen(3, 4);
    RecordedStream stream(screen);
    screen.putText("a\nb\nc");
    stream.look();
    stream.writeRows(2);
    screen.clearScreen();          // rows 1 to 3 leave; two of them were written
    screen.putText("x\ny\nz\nw");  // "x" scrolls off after the clear
    stream.look();
    EXPECT_EQ(stream.events, (Events{"row c  ", "cleared", "row x  "}));
}

TEST(RowStream, ClearsOneAfterAnotherEachCount) {
    ConsoleState screen(3, 4);
    RecordedStream stream(screen);
    screen.putText("a");
    screen.clearScreen();
    screen.putText("b");
    screen.clearScreen();
    stream.look();
    EXPECT_EQ(stream.events, (Events{"row a  ", "cleared", "row b  ", "cleared"}));
}

// Between frames (a resize): the rows that left are taken, a clear after
// the last of them waits for the frame.
TEST(RowStream, TakingTheRowsAloneLeavesTheLatestClearForTheFrame) {
    ConsoleState screen(3, 4);
    RecordedStream stream(screen);
    screen.putText("a");
    screen.clearScreen();
    stream.invalidate(3, 4);
    EXPECT_EQ(stream.events, (Events{"row a  "}));
    stream.look();
    EXPECT_EQ(stream.events, (Events{"row a  ", "cleared"}));
}

}  // namespace
}  // namespace carryon
