#pragma once
// Puts the screen model onto a Windows console through its console calls,
// never through escape sequences (older consoles, and wine's, print those
// as text or count them as cells). Pure: the calls go to a ConsoleCalls,
// which windows_console.cpp makes of the real console API and the tests
// make of a fake.
//
// One frame is one batch of calls, and none at all when nothing changed:
//   the cursor hidden first, where the model hides it
//   the viewport's scrolls as one scroll of rows 1 to H-1 (row H stays),
//     unless so many came that every row is written anyway
//   one rectangle of cells: the smallest that holds every cell that
//     differs from what the console shows (after a clear, all of them)
//   the cursor placed and shown in its look, where the model shows it
//   the bells
// The writer keeps its own copy of what the console shows and the changes
// of the model it has seen; it reads the model in one place (readModel).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console_state.hpp"
#include "win/console_records.hpp"

namespace carryon::win {

// SetConsoleCursorInfo's two fields: the cursor's height in percent of the
// cell, from the bottom, and whether it shows.
struct CursorLook {
    unsigned size;
    bool visible;
    bool operator==(const CursorLook&) const = default;
};

// The looks of the screen model's cursor styles: a line at the bottom of
// the cell, and its lower half.
inline constexpr unsigned underlineSize = 25, halfBlockSize = 50;

// Cells of the window the game plays in, counted from 1 at its top left.
struct CellArea {
    int top, left, rows, columns;
    bool operator==(const CellArea&) const = default;
};

// The console calls a frame is made of.
class ConsoleCalls {
public:
    virtual ~ConsoleCalls() = default;
    // WriteConsoleOutputW: `cells` fill `area`, row after row.
    virtual void writeCells(const CellArea& area, std::span<const Cell> cells) = 0;
    // ScrollConsoleScreenBufferW, clipped to rows 1 to `bottom`: those rows
    // move up by `rows`, blanks (light grey on black) come in at the bottom,
    // and the rows below `bottom` stay.
    virtual void scrollUp(int bottom, int rows) = 0;
    // SetConsoleCursorPosition.
    virtual void placeCursor(Position at) = 0;
    // SetConsoleCursorInfo.
    virtual void setCursorLook(CursorLook look) = 0;
    // The bell, `times` times.
    virtual void ring(std::uint64_t times) = 0;
};

class FrameWriter {
public:
    // A window of `width` x `height` cells whose contents are not known and
    // whose cursor shows as `found`.
    FrameWriter(ConsoleCalls& calls, int width, int height, CursorLook found);

    // Brings the console up to the screen model.
    void frame(const ConsoleState& screen);
    // The last frame, and the cursor placed at the output position, where
    // the console is handed back with it.
    void finish(const ConsoleState& screen);

private:
    // What a frame needs of the screen model.
    struct Model {
        std::string cells;  // rows 1 to H, W codes each
        Position cursor;
        CursorStyle style;
        std::uint64_t clears, scrolls, bells;
    };
    Model readModel(const ConsoleState& screen) const;
    void present(const Model& model);
    void scroll(const Model& model);
    void writeChanges(const Model& model);
    std::optional<CellArea> changedArea(const std::string& cells) const;
    void placeCursor(Position at);
    void setLook(CursorLook look);

    ConsoleCalls& calls_;
    int width_, height_;
    std::string shown_;  // the codes the console shows, as the model's cells
    bool contentsKnown_ = false;
    std::uint64_t clears_ = 0, scrolls_ = 0, bells_ = 0;  // seen so far
    CursorLook look_;
    std::optional<Position> cursorAt_;
    std::vector<Cell> buffer_;
};

}  // namespace carryon::win
