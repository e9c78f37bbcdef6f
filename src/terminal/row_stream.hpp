#pragma once
// The common ground of the outputs that show a screen's rows in order and
// never go back up to an earlier one: a dumb terminal and a transcript.

#include <cstdint>
#include <string_view>

#include "console/console_state.hpp"
#include "terminal/screen_writer.hpp"

namespace carryon {

// Keeps count of the rows at the top of `screen` that the output has
// written for good, right across scrolls and clears, and hands the output
// each row that left the screen (scrolled off, cleared away) before it
// was. It reads them from the screen's changes when it looks: the rows and
// clears since the last look, in the order they came.
class RowStream : public ScreenWriter {
public:
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

protected:
    // Follows `screen`, which must outlive this, from what it shows now.
    explicit RowStream(const ConsoleState& screen);

    // A row not yet written for good left the screen. Rows leave from the
    // top, so it is the first of those, and written() is 0.
    virtual void rowLeaves(std::string_view cells) = 0;
    // The screen was cleared since the output last looked; written() is 0.
    virtual void screenCleared() {}

    // Takes the rows that left since the last look and the clears before
    // them, and then the clears after the last of them; call before using
    // written() in a frame.
    void catchUp();
    // Takes only the rows that left and the clears before each.
    void takeLeftRows();
    const ConsoleState& screen() const { return screen_; }
    int written() const { return written_; }
    void setWritten(int rows) { written_ = rows; }

private:
    void takeClears(std::uint64_t clears);

    const ConsoleState& screen_;
    int written_ = 0;
    std::uint64_t seenRows_;
    std::uint64_t seenClears_;
};

}  // namespace carryon
