#pragma once
// A small dumb terminal for tests: a roll of paper `columns` wide that knows
// printable characters, CR, LF (column 1 of the next line, as the output
// processing of a terminal makes it), BS and BEL, and wraps on its own after
// its last column (the cursor goes to the start of the next line at once).
// Anything else, a BS from column 1, a CR, LF or BS right after the last
// column was written (where terminals differ) and a CR on a line begun by
// the wrap (which goes back to the row above where a terminal does not wrap
// at all, as Emacs) are recorded as faults.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_state.hpp"
#include "support/glyph_bytes.hpp"

namespace carryon::testing {

class DumbTerminalEmulator {
public:
    explicit DumbTerminalEmulator(int columns, bool utf8 = true) : columns_(columns), utf8_(utf8) {
        newLine();
    }

    // Every line so far, trailing blanks trimmed.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < lines_.size(); ++i) all.push_back(line(i));
        return all;
    }
    // Line `index` (0 is the first), trailing blanks trimmed.
    std::string line(std::size_t index) const {
        const auto& cells = lines_[index];
        std::size_t end = cells.size();
        while (end > 0 && cells[end - 1] == " ") --end;
        std::string text;
        for (std::size_t i = 0; i < end; ++i) text += cells[i];
        return text;
    }
    // The cell of the current line at `column`.
    const std::string& cell(int column) const { return lines_[row_][static_cast<std::size_t>(column - 1)]; }
    std::size_t currentLine() const { return row_; }
    int column() const { return column_; }
    int bells() const { return bells_; }
    const std::vector<std::string>& faults() const { return faults_; }

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

private:
    void fault(std::string what) { faults_.push_back(std::move(what)); }
    void control(const char* name) {
        if (justWrapped_) fault(std::string(name) + " right after the last column was written");
        justWrapped_ = false;
    }
    void newLine() {
        if (++row_ >= lines_.size()) {
            lines_.emplace_back(static_cast<std::size_t>(columns_), " ");
            row_ = lines_.size() - 1;
        }
    }

    std::size_t step(std::string_view bytes, std::size_t i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        switch (byte) {
        case '\r':
            control("CR");
            if (continued_) fault("CR on a line begun by the wrap");
            column_ = 1;
            return i + 1;
        case '\n':
            control("LF");
            column_ = 1;
            newLine();
            continued_ = false;
            return i + 1;
        case '\b':
            control("BS");
            if (column_ == 1) fault("BS in column 1");
            column_ = std::max(1, column_ - 1);
            return i + 1;
        case '\a': ++bells_; return i + 1;
        default: break;
        }
        const std::string_view glyph = glyphAt(bytes, i, utf8_, faults_);
        if (glyph.empty()) return i + 1;
        justWrapped_ = false;
        lines_[row_][static_cast<std::size_t>(column_ - 1)] = std::string(glyph);
        if (column_ == columns_) {
            column_ = 1;
            newLine();
            justWrapped_ = continued_ = true;
        } else {
            ++column_;
        }
        return i + glyph.size();
    }

    int columns_;
    bool utf8_;
    std::vector<std::vector<std::string>> lines_;
    std::size_t row_ = static_cast<std::size_t>(-1);
    int column_ = 1;
    bool justWrapped_ = false;
    bool continued_ = false;
    int bells_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace carryon::testing
