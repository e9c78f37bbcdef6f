#pragma once
// The browser's side of the console: the page's keyboard, its text screen
// and the local clock, for the same console and game as the terminal's.
//
// The page's script (page.js) owns the key queue and the screen's
// elements; these classes reach it through a handful of calls into it. The
// waits (a key, a pause) suspend the compiled code with Asyncify until a
// promise of the page settles, so the browser stays responsive and nothing
// runs while the player thinks.

#include <string>
#include <vector>

#include "console/keyboard.hpp"
#include "game/clock.hpp"

namespace carryon {

class PageKeyboard final : public Keyboard {
public:
    KeyText pollKey() override;
    bool keyWaiting() override;
    void discardKeys() override;
    // Suspends until the page has a key; the page never runs out of them.
    void awaitKey() override;
    void pause(int milliseconds) override;
};

// Hands the page the glyph of each code page 437 code, once before the
// first run: its screen shows cells by them and its keyboard maps typed
// characters back to codes with them.
void definePageGlyphs();

// Hands the page the PC keyboard's codes for its key mapping, once before
// the first run (see page_keys.hpp).
void definePageKeys();

// Brings the page's rows, cursor and bell up to one screen model, from its
// start. Rows are handed over only when their cells changed since the last
// present; the first present hands over every row.
class PageDisplay final : public Display {
public:
    void present(const ConsoleState& screen) override;
    // Shows the cursor as a run's end leaves it, and tells the page the run
    // is over.
    void finish(const ConsoleState& screen);

private:
    void showCursor(const ConsoleState& screen, CursorStyle style);

    std::vector<std::string> shown_;
    unsigned long long bells_ = 0;
    unsigned long long clears_ = 0;
    unsigned long long scrolls_ = 0;
};

class PageClock final : public TimeOfDayClock {
public:
    float timeOfDay() override;
};

// Suspends until the player asks the page for a new run.
void awaitNewRun();

}  // namespace carryon
