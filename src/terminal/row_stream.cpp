#include "terminal/row_stream.hpp"

namespace carryon {

void RowStream::follow(ConsoleState& screen) {
    if (screen_) screen_->onRowLeaves = nullptr;
    screen_ = &screen;
    seenClears_ = screen.clears();
    written_ = 0;
    screen.onRowLeaves = [this](std::string_view cells) { onRowLeaves(cells); };
}

RowStream::~RowStream() {
    if (screen_) screen_->onRowLeaves = nullptr;
}

void RowStream::catchUp() {
    if (!screen_ || screen_->clears() == seenClears_) return;
    seenClears_ = screen_->clears();
    written_ = 0;
    screenCleared();
}

// Rows leave from the top: a scroll takes row 1 and moves the others up, a
// clear takes rows 1 to n in order, and the screen's clear count rises only
// after the last of them. Rows already written are simply counted off.
void RowStream::onRowLeaves(std::string_view cells) {
    catchUp();
    if (written_ > 0) {
        --written_;
        return;
    }
    rowLeaves(cells);
}

} // namespace carryon
