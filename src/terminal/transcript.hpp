#pragma once
// The plain transcript written where the output is not a terminal.

#include <array>
#include <string>
#include <string_view>

#include "console/console_state.hpp"
#include "terminal/cp437.hpp"
#include "terminal/screen_writer.hpp"

namespace carryon {

// The console's output where it is not a terminal: each row as it leaves
// the screen, and at the end the rows still on it down to the last one that
// is not blank; trailing blanks trimmed, glyphs as on a terminal.
class Transcript final : public ScreenWriter {
public:
    explicit Transcript(bool utf8) : glyphs_(glyphTable(utf8)) {}
    // Starts collecting the rows that leave `screen`.
    void attach(ConsoleState& screen);
    // Moves the rows collected so far to `out`.
    void take(std::string& out);
    void frame(const ConsoleState&, std::string& out) override { take(out); }
    void finish(const ConsoleState& screen, std::string& out) override;

private:
    void addRow(std::string_view cells);
    std::array<std::string, 256> glyphs_;
    std::string pending_;
};

} // namespace carryon
