// carryon: the computer announces a destination, and the player brings
// items whose first letters spell it, letter by letter.

#include <cstdio>

#include "console/console.hpp"
#include "game/game.hpp"
#include "posix/system_clock.hpp"
#include "posix/terminal.hpp"

int main() {
    using namespace carryon;
    try {
        Terminal terminal;
        Console console(terminal.screen(), terminal.keyboard(), terminal.display());
        SystemTimeOfDayClock clock;
        RandomSource random;
        try {
            runGame(console, clock, random);
        } catch (const EndOfRun&) {
            // a break, or a keyboard with no more keys: the same end as N
        }
        terminal.close();
    } catch (const TerminalError& error) {
        std::fprintf(stderr, "carryon: %s\n", error.what());
        return 1;
    }
    return 0;
}
