#pragma once
// What every kind of output does with the screen model: a terminal with
// cursor addressing (Renderer), a dumb terminal, a plain transcript. Each
// turns the model into the bytes its output needs; the adapter writes them.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console_state.hpp"

namespace carryon {

// The bytes that hand the output back from the state of the latest frame,
// for a signal handler that cannot look at the model. Where `placeAt` is
// set, the cursor's placement, CSI row;column H, goes into `bytes` there:
// the one part of them that changes with nearly every frame, kept apart so
// that the bytes around it change only with the modes the frames set.
struct RestoreBytes {
    static constexpr std::size_t placementRoom = 24;  // CSI, two numbers of an int, ';' and 'H'

    std::string_view bytes;
    std::size_t placeAt = std::string_view::npos;  // npos: none goes in
    int row = 1;
    int column = 1;
};

// CSI row;column H, in its shortest form (CSI H is row 1, column 1; the
// column is left out where it is 1), into `out`, which has
// RestoreBytes::placementRoom bytes: the number written. Async-signal-safe.
inline std::size_t writePlacement(char* out, int row, int column) noexcept {
    std::size_t length = 0;
    const auto number = [&](int n) {
        char digits[12];
        int count = 0;
        do digits[count++] = static_cast<char>('0' + n % 10);
        while ((n /= 10) > 0);
        while (count > 0) out[length++] = digits[--count];
    };
    out[length++] = '\x1b';
    out[length++] = '[';
    if (row > 1 || column > 1) number(row);
    if (column > 1) {
        out[length++] = ';';
        number(column);
    }
    out[length++] = 'H';
    return length;
}

class ScreenWriter {
public:
    virtual ~ScreenWriter() = default;
    // Appends the bytes that bring the output up to the screen model.
    virtual void frame(const ConsoleState& screen, std::string& out) = 0;
    // Appends the run's last bytes: the final frame and whatever hands the
    // output back as it was.
    virtual void finish(const ConsoleState& screen, std::string& out) = 0;
    // What the output shows is no longer known (resumed, or resized to
    // `columns` x `rows`): the next frame shows everything afresh.
    virtual void invalidate(int /*columns*/, int /*rows*/) {}
    // What hands the output back from the state of the latest frame (see
    // RestoreBytes); empty where nothing needs handing back. Valid until the
    // next call of any other member.
    virtual RestoreBytes restore() const { return {}; }
};

}  // namespace carryon
