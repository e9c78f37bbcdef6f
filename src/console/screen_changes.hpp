#pragma once
// What the screen model tells the writers that show it, besides its cells:
// the one way changes leave the model. A writer keeps the Mark of what it
// has seen and, in each frame, reads what came after it; the model never
// calls a writer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace carryon {

class ScreenChanges {
public:
    // Keeps the rows of a screen of that size.
    ScreenChanges(int width, int height)
        : keptRows_(std::max(4 * static_cast<std::size_t>(height),
                             std::min(maxKeptRows, maxKeptCells / static_cast<std::size_t>(width)))) {}

    // Running counts of the changes so far: a writer keeps those it has
    // seen. `rowsLeft` counts the rows that left the screen: scrolled off
    // the top of the viewport, or cleared away (the rows down to the last
    // one that is not blank).
    struct Mark {
        std::uint64_t clears = 0;
        std::uint64_t scrolls = 0;  // of the viewport
        std::uint64_t bells = 0;
        std::uint64_t rowsLeft = 0;
    };
    // A row that left the screen: its cells, and the clears counted before
    // it left (the rows a clear takes away leave before the clear counts).
    struct LeftRow {
        std::uint64_t clearsBefore;
        std::string cells;
    };
    using LeftRows = std::deque<LeftRow>;
    // Some of the rows kept, oldest first.
    struct RowRange {
        LeftRows::const_iterator first, last;
        LeftRows::const_iterator begin() const { return first; }
        LeftRows::const_iterator end() const { return last; }
    };

    const Mark& now() const { return now_; }
    // The scrolls counted at the latest clear: those before it no longer
    // show on the screen.
    std::uint64_t scrollsAtLastClear() const { return scrollsAtLastClear_; }
    // How many of the latest rows that left are kept: a thousand at least,
    // and four screens. A writer that looks less often than that many rows
    // leave misses the oldest of them.
    std::size_t keptRows() const { return keptRows_; }
    // The rows that left after the first `seen` of them, oldest first: the
    // ones still kept.
    RowRange rowsSince(std::uint64_t seen) const {
        const std::uint64_t skip = seen > firstKept_ ? seen - firstKept_ : 0;
        const auto from = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(skip, kept_.size()));
        return {kept_.begin() + from, kept_.end()};
    }

    // The model's side.
    void rowLeaves(std::string_view cells) {
        if (kept_.size() == keptRows_) {
            kept_.pop_front();
            ++firstKept_;
        }
        kept_.push_back({now_.clears, std::string(cells)});
        ++now_.rowsLeft;
    }
    void cleared() {
        ++now_.clears;
        scrollsAtLastClear_ = now_.scrolls;
    }
    void scrolled() { ++now_.scrolls; }
    void rang() { ++now_.bells; }

private:
    static constexpr std::size_t maxKeptRows = std::size_t{1} << 14;
    static constexpr std::size_t maxKeptCells = std::size_t{1} << 20;

    std::size_t keptRows_;
    Mark now_;
    std::uint64_t scrollsAtLastClear_ = 0;
    LeftRows kept_;
    std::uint64_t firstKept_ = 0;  // the number of the oldest row kept
};

} // namespace carryon
