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
// each row that leaves the screen (scrolled off, cleared away) before it
// was. One RowStream follows a screen at a time: it takes the screen's
// onRowLeaves for as long as it lives.
class RowStream : public ScreenWriter {
public:
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

protected:
    RowStream() = default;
    explicit RowStream(ConsoleState& screen) { follow(screen); }
    ~RowStream() override;

    // Starts following `screen`, which must outlive this.
    void follow(ConsoleState& screen);

    // A row not yet written for good leaves the screen. Rows leave from the
    // top, so it is the first of those, and written() is 0.
    virtual void rowLeaves(std::string_view cells) = 0;
    // The screen was cleared since the output last looked; written() is 0.
    virtual void screenCleared() {}

    // Takes note of the clears since the last look; call before using
    // written() in a frame.
    void catchUp();
    const ConsoleState& screen() const { return *screen_; }
    int written() const { return written_; }
    void setWritten(int rows) { written_ = rows; }

private:
    void onRowLeaves(std::string_view cells);

    ConsoleState* screen_ = nullptr;
    int written_ = 0;
    std::uint64_t seenClears_ = 0;
};

} // namespace carryon
