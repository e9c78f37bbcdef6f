// carryon in the Windows console: the same game and console as the
// terminal's, on the console's own cells and input records.

#include <cstdio>

#include "console/console.hpp"
#include "game/game.hpp"
#include "win/windows_console.hpp"

int main() {
    using namespace carryon;
    try {
        win::WindowsConsole windows;
        Console console(windows.screen(), windows.keyboard(), windows.display());
        win::WindowsClock clock;
        RandomSource random;
        try {
            runGame(console, clock, random);
        } catch (const EndOfRun&) {
            // a break, or a console that closed: the same end as N
        }
        windows.close();
    } catch (const win::ConsoleError& error) {
        std::fprintf(stderr, "carryon: %s\n", error.what());
        return 1;
    }
    return 0;
}
