#pragma once
// Test doubles for the console and the game: a keyboard played from a
// script, a display that only counts, a clock that says what it is told,
// chance that draws the destinations named, and the screen as rows of text.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "game/destinations.hpp"

namespace carryon::testing {

// Keys arrive in batches. The keys of one batch are typed ahead: they all
// wait together. The next batch comes only when the program waits for a
// key with none waiting, as a player types after seeing the screen. When
// the script runs out, the wait ends the run (EndOfRun).
class ScriptedKeyboard final : public Keyboard {
public:
    ScriptedKeyboard() = default;
    // Each text is one batch of one-character keys.
    ScriptedKeyboard(std::initializer_list<std::string> batches) {
        for (const auto& batch : batches) typeAhead(batch);
    }
    // A batch of one-character keys, one for each character of `text`.
    ScriptedKeyboard& typeAhead(const std::string& text) {
        std::deque<KeyText> batch;
        for (char c : text) batch.emplace_back(1, c);
        script_.push_back(std::move(batch));
        return *this;
    }
    // Each character of `text` in a batch of its own: typed one at a time.
    ScriptedKeyboard& typeSlowly(const std::string& text) {
        for (char c : text) script_.push_back({KeyText(1, c)});
        return *this;
    }
    // A batch of whole KeyTexts (two-character ones included).
    ScriptedKeyboard& keys(std::initializer_list<KeyText> batch) {
        script_.emplace_back(batch);
        return *this;
    }

    KeyText pollKey() override {
        if (current_.empty()) return {};
        KeyText key = current_.front();
        current_.pop_front();
        return key;
    }
    bool keyWaiting() override { return !current_.empty(); }
    void discardKeys() override {
        discarded_ += current_.size();
        current_.clear();
    }
    void awaitKey() override {
        if (onAwait) onAwait();
        ++waits_;
        readAheads_.push_back(readAhead_);
        if (!current_.empty()) return;
        if (script_.empty()) throw EndOfRun{};
        current_ = std::move(script_.front());
        script_.pop_front();
    }
    void pause(int milliseconds) override { paused_ += milliseconds; }
    void setReadAhead(ReadAhead readAhead) override { readAhead_ = readAhead; }

    // Called each time the program blocks for a key, before the next batch
    // comes: what the player sees while the program waits.
    std::function<void()> onAwait;

    int waits() const { return waits_; }
    // How far each wait for a key let the keyboard read ahead.
    const std::vector<ReadAhead>& readAheads() const { return readAheads_; }
    int pausedMilliseconds() const { return paused_; }
    std::size_t discarded() const { return discarded_; }
    bool finished() const { return current_.empty() && script_.empty(); }

private:
    std::deque<std::deque<KeyText>> script_;
    std::deque<KeyText> current_;
    int waits_ = 0;
    ReadAhead readAhead_ = ReadAhead::bulk;
    std::vector<ReadAhead> readAheads_;
    int paused_ = 0;
    std::size_t discarded_ = 0;
};

class CountingDisplay final : public Display {
public:
    void present(const ConsoleState&) override { ++presents; }
    int presents = 0;
};

class FixedClock final : public TimeOfDayClock {
public:
    explicit FixedClock(std::vector<float> times) : times_(std::move(times)) {}
    float timeOfDay() override {
        const float t = times_[std::min(next_, times_.size() - 1)];
        ++next_;
        return t;
    }
    std::size_t reads() const { return next_; }

private:
    std::vector<float> times_;
    std::size_t next_ = 0;
};

// Chance that draws the destinations named, one per draw in turn (the last
// again when they run out), and keeps the seeds it was given.
class NamedDraws final : public Randomness {
public:
    explicit NamedDraws(std::vector<std::string> names) : names_(std::move(names)) {}
    void seed(float timeValue) override { seeds.push_back(timeValue); }
    // The middle of the name's thirtieth of [0, 1), in whole steps of 2^-24.
    float randomFraction() override {
        const std::string& name = names_[std::min(next_++, names_.size() - 1)];
        const auto at = std::find(DestinationTable.begin(), DestinationTable.end(), name);
        if (at == DestinationTable.end()) throw std::invalid_argument("no destination " + name);
        const double middle = (static_cast<double>(at - DestinationTable.begin()) + 0.5) / 30.0;
        return std::ldexp(static_cast<float>(std::floor(std::ldexp(middle, 24))), -24);
    }
    std::vector<float> seeds;

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

// The screen's rows 1 to H, trailing blanks trimmed.
inline std::vector<std::string> rows(const ConsoleState& screen) {
    std::vector<std::string> all;
    for (int row = 1; row <= screen.height(); ++row) all.push_back(screen.rowText(row));
    return all;
}

// The rows from the top down to the last one that is not blank.
inline std::vector<std::string> usedRows(const ConsoleState& screen) {
    auto all = rows(screen);
    while (!all.empty() && all.back().empty()) all.pop_back();
    return all;
}

// A screen, a scripted keyboard and a console over them, showing on a
// display of the given kind.
template <typename DisplayKind> struct ConsoleFixtureOn {
    explicit ConsoleFixtureOn(int width = 80, int height = 25) : screen(width, height) {}
    ConsoleState screen;
    ScriptedKeyboard keyboard;
    DisplayKind display;
    Console console{screen, keyboard, display};
};

using ConsoleFixture = ConsoleFixtureOn<CountingDisplay>;

}  // namespace carryon::testing
