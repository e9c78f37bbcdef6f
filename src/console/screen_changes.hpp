#pragma once
// What the screen model tells the writers that show it, besides its cells:
// the one way changes leave the model. A writer keeps the Mark of what it
// has seen and, in each frame, reads what came after it; the model never
// calls a writer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carryon {

class ScreenChanges {
public:
    // The log of a screen of that size.
    ScreenChanges(int width, int height)
        : width_(static_cast<std::size_t>(width)), rowEdits_(static_cast<std::size_t>(height), 0),
          spanTop_(height + 1) {}

    // Running counts of the changes so far: a writer keeps those it has
    // seen. `rowsLeft` counts the rows that left the screen: scrolled off
    // the top of the viewport, or cleared away (the rows down to the last
    // one that is not blank). `edits` counts the changes to rows' cells.
    struct Mark {
        std::uint64_t clears = 0;
        std::uint64_t scrolls = 0;  // of the viewport
        std::uint64_t bells = 0;
        std::uint64_t rowsLeft = 0;
        std::uint64_t edits = 0;
    };
    // A row that left the screen: its cells, and the clears counted before
    // it left (the rows a clear takes away leave before the clear counts).
    struct LeftRow {
        std::uint64_t clearsBefore;
        std::string_view cells;
    };
    // Some of the rows held, oldest first.
    class RowRange {
    public:
        class Iterator {
        public:
            LeftRow operator*() const { return log_->leftRow(at_); }
            Iterator& operator++() {
                ++at_;
                return *this;
            }
            bool operator==(const Iterator&) const = default;

        private:
            friend class RowRange;
            Iterator(const ScreenChanges* log, std::size_t at) : log_(log), at_(at) {}
            const ScreenChanges* log_;
            std::size_t at_;
        };
        Iterator begin() const { return {log_, first_}; }
        Iterator end() const { return {log_, last_}; }
        std::size_t size() const { return last_ - first_; }

    private:
        friend class ScreenChanges;
        RowRange(const ScreenChanges* log, std::size_t first, std::size_t last)
            : log_(log), first_(first), last_(last) {}
        const ScreenChanges* log_;
        std::size_t first_, last_;
    };

    const Mark& now() const { return now_; }
    // The scrolls counted at the latest clear: those before it no longer
    // show on the screen.
    std::uint64_t scrollsAtLastClear() const { return scrollsAtLastClear_; }
    // Whether the cells of `row` changed after the first `seen` edits. A
    // row carries its mark along when the viewport scrolls it up, so a
    // writer that moved its own copy of the row with the scroll still
    // compares it only when it changed.
    bool rowChangedSince(int row, std::uint64_t seen) const {
        return rowEdits_[static_cast<std::size_t>(row - 1)] > seen;
    }
    // The first row from `row` to `last` whose cells changed after the first
    // `seen` edits, or last + 1. A writer that has seen the edits up to the
    // latest changesSeen() has only the rows changed since looked at, so
    // that a frame costs what changed, not what the screen holds.
    int nextChangedRow(int row, int last, std::uint64_t seen) const {
        int end = last;
        if (seen >= spanFrom_) {
            row = std::max(row, spanTop_);
            end = std::min(last, spanBottom_);
        }
        const std::uint64_t* const edits = rowEdits_.data();
        while (row + 3 <= end && (edits[row - 1] <= seen) & (edits[row] <= seen) & (edits[row + 1] <= seen) &
                                     (edits[row + 2] <= seen))
            row += 4;
        while (row <= end && edits[row - 1] <= seen) ++row;
        return row <= end ? row : last + 1;
    }
    // The rows that left after the first `seen` of them, oldest first, as
    // far as they are still held: from the latest forgetLeftRows() on.
    RowRange rowsSince(std::uint64_t seen) const {
        const std::size_t held = heldRows();
        const std::uint64_t skip = seen > firstHeld_ ? seen - firstHeld_ : 0;
        return {this, static_cast<std::size_t>(skip < held ? skip : held), held};
    }
    // How many rows that left are held now.
    std::size_t heldRows() const { return leftClears_.size(); }

    // The model's side.
    void rowLeaves(std::string_view cells) {
        leftCells_.append(cells);
        leftClears_.push_back(now_.clears);
        ++now_.rowsLeft;
    }
    // The rows that left so far have been taken by every writer: they need
    // no holding (the room they took is kept for the next ones).
    void forgetLeftRows() {
        leftCells_.clear();
        leftClears_.clear();
        firstHeld_ = now_.rowsLeft;
    }
    // Every writer has seen the changes so far.
    void changesSeen() {
        spanFrom_ = now_.edits;
        spanTop_ = static_cast<int>(rowEdits_.size()) + 1;
        spanBottom_ = 0;
    }
    void rowChanged(int row) {
        rowEdits_[static_cast<std::size_t>(row - 1)] = ++now_.edits;
        spanTop_ = std::min(spanTop_, row);
        spanBottom_ = std::max(spanBottom_, row);
    }
    // Every row's cells changed.
    void allRowsChanged() {
        ++now_.edits;
        for (std::uint64_t& edit : rowEdits_) edit = now_.edits;
        spanTop_ = 1;
        spanBottom_ = static_cast<int>(rowEdits_.size());
    }
    void cleared() {
        ++now_.clears;
        scrollsAtLastClear_ = now_.scrolls;
        allRowsChanged();
    }
    // Rows 2 to `bottom` moved up one with their marks; `bottom` is blank.
    void scrolled(int bottom) {
        ++now_.scrolls;
        const auto last = static_cast<std::size_t>(bottom - 1);
        for (std::size_t row = 0; row < last; ++row) rowEdits_[row] = rowEdits_[row + 1];
        rowEdits_[last] = ++now_.edits;
        // The rows changed since changesSeen() moved up with their marks,
        // those below `bottom` stayed.
        spanTop_ = std::max(1, std::min(spanTop_, bottom) - 1);
        spanBottom_ = std::max(spanBottom_, bottom);
    }
    void rang() { ++now_.bells; }

private:
    LeftRow leftRow(std::size_t at) const {
        return {leftClears_[at], std::string_view(leftCells_).substr(at * width_, width_)};
    }

    std::size_t width_;
    Mark now_;
    std::uint64_t scrollsAtLastClear_ = 0;
    std::vector<std::uint64_t> rowEdits_;  // of each row, the edit that last changed it
    // The rows changed since the latest changesSeen(), edit `spanFrom_`, lie
    // from `spanTop_` to `spanBottom_` (none: spanTop_ > spanBottom_).
    std::uint64_t spanFrom_ = 0;
    int spanTop_;
    int spanBottom_ = 0;
    // The rows that left since the latest forgetLeftRows(), one after the
    // other, and the clears before each.
    std::string leftCells_;
    std::vector<std::uint64_t> leftClears_;
    std::uint64_t firstHeld_ = 0;  // the number of the oldest row held
};

}  // namespace carryon
