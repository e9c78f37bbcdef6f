/*
 * Turns each screen model into the few console calls that bring the window up to it. A frame first
 * copies the model, then scrolls, writes the rectangle of differing cells, and sets the cursor and
 * bells. The work rests on shown_, which must match the window cell for cell: the scroll step
 * shifts it just as the console shifts its rows, so the comparison after it finds only what is
 * really new. While contentsKnown_ is false that copy counts for nothing and every cell is
 * written.
 */
#include "win/frame_writer.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace carryon::win {

// The blanks only give shown_ its size; contentsKnown_ starts false, so the first frame writes the
// whole window.
FrameWriter::FrameWriter(ConsoleCalls& calls, int width, int height, CursorLook found)
    : calls_(calls), width_(width), height_(height),
      shown_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), ConsoleState::blank),
      look_(found) {}

// The one place the screen model is read.
FrameWriter::Model FrameWriter::readModel(const ConsoleState& screen) const {
    const ScreenChanges::Mark& now = screen.changes().now();
    Model model{.cells = {},
        .cursor = screen.cursorPosition(),
        .style = screen.cursorStyle(),
        .clears = now.clears,
        .scrolls = now.scrolls,
        .bells = now.bells};
    model.cells.reserve(shown_.size());
    for (int row = 1; row <= height_; ++row) model.cells.append(screen.rowCells(row));
    return model;
}

void FrameWriter::frame(const ConsoleState& screen) { present(readModel(screen)); }

void FrameWriter::finish(const ConsoleState& screen) {
    const Model model = readModel(screen);
    present(model);
    // present leaves a hidden cursor unplaced; where it was shown, it already stands here and no
    // call is made.
    placeCursor(model.cursor);
}

void FrameWriter::present(const Model& model) {
    // Hidden before the cells change, with its size kept, so that only visibility differs from the
    // last look.
    if (model.style == CursorStyle::hidden) setLook({look_.size, false});
    if (model.clears != clears_) {
        // Every cell is written, so the scrolls before the clear need no call.
        contentsKnown_ = false;
        clears_ = model.clears;
        scrolls_ = model.scrolls;
    }
    scroll(model);
    writeChanges(model);
    if (model.style != CursorStyle::hidden) {
        placeCursor(model.cursor);
        setLook({model.style == CursorStyle::halfBlock ? halfBlockSize : underlineSize, true});
    }
    if (model.bells != bells_) {
        calls_.ring(model.bells - bells_);
        bells_ = model.bells;
    }
}

// Scrolls that leave no row of the viewport in it are not made: the rows
// that differ are written instead.
void FrameWriter::scroll(const Model& model) {
    const std::uint64_t count = model.scrolls - scrolls_;
    // Counted as seen before the early return, so scrolls that are skipped are not made by a later
    // frame.
    scrolls_ = model.scrolls;
    const int bottom = height_ - 1;
    if (count == 0 || !contentsKnown_ || count >= static_cast<std::uint64_t>(bottom)) return;
    const int rows = static_cast<int>(count);
    calls_.scrollUp(bottom, rows);
    const auto w = static_cast<std::ptrdiff_t>(width_);
    const auto top = shown_.begin();
    const auto end = top + w * bottom;
    // With 80 columns, 25 rows and 3 scrolls, cells 240 to 1919 move to the front and the last 240
    // of those 1920 become blanks, as scrollUp leaves them; row 25 is untouched.
    std::move(top + w * rows, end, top);
    std::fill(end - w * rows, end, static_cast<char>(ConsoleState::blank));
}

void FrameWriter::writeChanges(const Model& model) {
    const std::optional<CellArea> area =
        contentsKnown_ ? changedArea(model.cells) : CellArea{1, 1, height_, width_};
    contentsKnown_ = true;
    if (!area) return;
    buffer_.clear();
    for (int row = area->top; row < area->top + area->rows; ++row) {
        for (int column = area->left; column < area->left + area->columns; ++column) {
            const auto code = codeOf(model.cells[static_cast<std::size_t>((row - 1) * width_ + column - 1)]);
            buffer_.push_back({static_cast<char16_t>(cp437ToUnicode(code)), lightGreyOnBlack});
        }
    }
    calls_.writeCells(*area, buffer_);
    // Cells outside the area were equal already, so copying the whole model keeps shown_ true.
    shown_ = model.cells;
}

// The smallest area that holds every cell of `cells` that differs from
// what the console shows, or nothing where none does.
std::optional<CellArea> FrameWriter::changedArea(const std::string& cells) const {
    int top = 0, bottom = 0, left = width_ + 1, right = 0;
    for (int row = 1; row <= height_; ++row) {
        const auto start = static_cast<std::size_t>((row - 1) * width_);
        const auto same = [&](int column) {
            const std::size_t at = start + static_cast<std::size_t>(column - 1);
            return cells[at] == shown_[at];
        };
        int first = 1, last = width_;
        while (first <= width_ && same(first)) ++first;
        // Past this check the row has a differing cell, which is what stops the search from the
        // right.
        if (first > width_) continue;
        while (same(last)) --last;
        if (top == 0) top = row;
        bottom = row;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top == 0) return std::nullopt;
    // Differences in row 3, columns 5 to 9, and in row 4, column 2, give top 3, left 2, 2 rows and
    // 8 columns.
    return CellArea{top, left, bottom - top + 1, right - left + 1};
}

// In pendingWrap the cursor stands on the row's last cell.
void FrameWriter::placeCursor(Position at) {
    const Position target{at.row, std::min(at.column, width_)};
    // cursorAt_ is empty until the first placing, which therefore always makes its call.
    if (cursorAt_ == target) return;
    calls_.placeCursor(target);
    cursorAt_ = target;
}

void FrameWriter::setLook(CursorLook look) {
    if (look == look_) return;
    calls_.setCursorLook(look);
    look_ = look;
}

}  // namespace carryon::win
