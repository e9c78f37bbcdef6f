#pragma once
// A display that keeps what the player was shown before each wait for a
// key: the rows, the output position, the cursor style and the bells.

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted.hpp"

namespace carryon::testing {

struct Snapshot {
    std::vector<std::string> rows;  // rows 1 to H, trailing blanks trimmed
    Position cursor;
    CursorStyle style;
    std::uint64_t bells;
};

class SnapshotDisplay final : public Display {
public:
    void present(const ConsoleState& screen) override {
        shots.push_back(
            {rows(screen), screen.cursorPosition(), screen.cursorStyle(), screen.changes().now().bells});
    }
    std::vector<Snapshot> shots;
};

// A screen, a scripted keyboard and a console that keeps snapshots.
using SnapshotFixture = ConsoleFixtureOn<SnapshotDisplay>;

}  // namespace carryon::testing
