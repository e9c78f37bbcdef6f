// carryon in a web browser: the game on the page's text screen, run after
// run. A run ends as on a terminal (N, or a break); the final screen stays
// until the player asks for a new run.

#include "console/console.hpp"
#include "game/game.hpp"
#include "web/page_console.hpp"

namespace {
constexpr int screenWidth = 80;
constexpr int screenHeight = 25;
}  // namespace

int main() {
    using namespace carryon;
    PageKeyboard keyboard;
    PageClock clock;
    RandomSource random;
    definePageGlyphs();
    definePageKeys();
    while (true) {
        // A run's screen model and the display that follows it start afresh
        // together: the display counts the model's rows and bells.
        ConsoleState screen(screenWidth, screenHeight);
        PageDisplay display;
        Console console(screen, keyboard, display);
        try {
            runGame(console, clock, random);
        } catch (const EndOfRun&) {
            // a break: the same end as N
        }
        display.finish(screen);
        awaitNewRun();
        keyboard.discardKeys();
    }
}
