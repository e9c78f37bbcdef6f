#pragma once
// Test doubles of the Windows edition: a console that carries out the
// console calls of a frame on cells of its own and logs each call, and a
// keyboard that gives the console's input records in batches.

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/keyboard.hpp"
#include "win/frame_writer.hpp"
#include "win/record_keys.hpp"

namespace carryon::win::testing {

// A window of W x H cells, as the console API changes them. It starts out
// showing what was there before the game (`stale` in every cell).
class FakeConsole final : public ConsoleCalls {
public:
    FakeConsole(int width, int height, char16_t stale = u'x')
        : width_(width), height_(height),
          cells_(static_cast<std::size_t>(width * height), Cell{stale, lightGreyOnBlack}) {}

    void writeCells(const CellArea& area, std::span<const Cell> cells) override {
        log("write " + at(area.top, area.left) + " " + std::to_string(area.rows) + "x" +
            std::to_string(area.columns));
        if (cells.size() != static_cast<std::size_t>(area.rows * area.columns))
            log("! cells do not fill the area");
        for (int r = 0; r < area.rows; ++r)
            for (int c = 0; c < area.columns; ++c)
                cell(area.top + r, area.left + c) = cells[static_cast<std::size_t>(r * area.columns + c)];
    }
    void scrollUp(int bottom, int rows) override {
        log("scroll 1-" + std::to_string(bottom) + " by " + std::to_string(rows));
        for (int row = 1; row <= bottom; ++row)
            for (int column = 1; column <= width_; ++column)
                cell(row, column) =
                    row + rows <= bottom ? cell(row + rows, column) : Cell{u' ', lightGreyOnBlack};
    }
    void placeCursor(Position to) override {
        log("place " + at(to.row, to.column));
        cursor = to;
    }
    void setCursorLook(CursorLook to) override {
        log("look " + std::to_string(to.size) + (to.visible ? " shown" : " hidden"));
        look = to;
    }
    void ring(std::uint64_t times) override { log("ring " + std::to_string(times)); }

    // The rows as text, trailing blanks trimmed.
    std::vector<std::string> rows() const {
        std::vector<std::string> all;
        for (int row = 1; row <= height_; ++row) {
            std::string text;
            for (int column = 1; column <= width_; ++column)
                appendUtf8(text, cells_[index(row, column)].character);
            text.erase(text.find_last_not_of(' ') + 1);
            all.push_back(text);
        }
        return all;
    }
    bool allLightGreyOnBlack() const {
        return std::all_of(
            cells_.begin(), cells_.end(), [](const Cell& c) { return c.attributes == lightGreyOnBlack; });
    }
    // The calls since the last look, and none logged any more.
    std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }
    Cell& cell(int row, int column) { return cells_[index(row, column)]; }

    Position cursor{0, 0};
    CursorLook look{underlineSize, true};

private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
    }
    static std::string at(int row, int column) { return std::to_string(row) + "," + std::to_string(column); }
    void log(std::string call) { calls_.push_back(std::move(call)); }

    int width_, height_;
    std::vector<Cell> cells_;
    std::vector<std::string> calls_;
};

// The console's input records in batches: the next batch comes when the
// program waits with no key waiting; after the last the run ends.
class RecordKeyboard final : public Keyboard {
public:
    RecordKeyboard& batch(std::vector<InputRecord> records, std::vector<ControlEvent> events = {}) {
        script_.push_back({std::move(records), std::move(events)});
        return *this;
    }
    KeyText pollKey() override { return keys_.pollKey(); }
    bool keyWaiting() override { return keys_.keyWaiting(); }
    void discardKeys() override { keys_.discardKeys(); }
    void awaitKey() override {
        while (!keys_.keyWaiting()) {
            if (onAwait) onAwait();
            if (script_.empty()) throw EndOfRun{};
            for (const InputRecord& r : script_.front().records) keys_.take(r);
            for (ControlEvent e : script_.front().events) keys_.take(e);
            script_.pop_front();
        }
    }
    void pause(int) override {}

    // Called each time the program blocks with no key waiting, before the
    // next batch comes: what the player sees while the program waits.
    std::function<void()> onAwait;

private:
    struct Batch {
        std::vector<InputRecord> records;
        std::vector<ControlEvent> events;
    };
    std::deque<Batch> script_;
    RecordKeys keys_;
};

// A frame writer's display.
class WriterDisplay final : public Display {
public:
    explicit WriterDisplay(FrameWriter& writer) : writer_(writer) {}
    void present(const ConsoleState& screen) override { writer_.frame(screen); }

private:
    FrameWriter& writer_;
};

}  // namespace carryon::win::testing
