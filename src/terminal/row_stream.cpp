#include "terminal/row_stream.hpp"

namespace carryon {

RowStream::RowStream(const ConsoleState& screen)
    : screen_(screen), seenRows_(screen.changes().now().rowsLeft),
      seenClears_(screen.changes().now().clears) {}

void RowStream::catchUp() {
    takeLeftRows();
    takeClears(screen_.changes().now().clears);
}

// Rows leave from the top: a scroll takes row 1 and moves the others up, a
// clear takes rows 1 to n in order and only then counts. Rows already
// written are simply counted off.
void RowStream::takeLeftRows() {
    const ScreenChanges& changes = screen_.changes();
    for (const ScreenChanges::LeftRow& row : changes.rowsSince(seenRows_)) {
        takeClears(row.clearsBefore);
        if (written_ > 0)
            --written_;
        else
            rowLeaves(row.cells);
    }
    seenRows_ = changes.now().rowsLeft;
}

void RowStream::takeClears(std::uint64_t clears) {
    if (clears == seenClears_) return;
    seenClears_ = clears;
    written_ = 0;
    screenCleared();
}

}  // namespace carryon
