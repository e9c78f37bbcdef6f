/*
 * Joins the console's keyboard, display and clock to the page's script through small JavaScript
 * functions compiled into the module. Keys are pulled from the page as plain numbers. The display
 * pushes each frame as differences from the one before: clears and scrolls first, then the changed
 * rows, the cursor and the bells. The glyph and key tables are handed over separately, by
 * definePageGlyphs and definePageKeys.
 */
#include "web/page_console.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <emscripten.h>

#include "console/cp437.hpp"
#include "web/page_keys.hpp"

// The page's script is reached as Module.page (set before the module loads).
// Keys cross as the numbers of page_keys.hpp.

// clang-format off
EM_JS(int, carryon_take_key, (), { return Module.page.takeKey(); });
EM_JS(int, carryon_key_waiting, (), { return Module.page.keyWaiting() ? 1 : 0; });
EM_JS(void, carryon_discard_keys, (), { Module.page.discardKeys(); });
// The async functions suspend the C++ caller until the promise settles, while the browser's event
// loop goes on; a plain blocking wait would keep key events from arriving.
EM_ASYNC_JS(void, carryon_await_key, (), { await Module.page.nextKey(); });
EM_ASYNC_JS(void, carryon_pause, (int milliseconds), {
    await new Promise(resolve => setTimeout(resolve, milliseconds));
});
// The pointer is a byte address and HEAPU32 counts in four-byte units, hence the shift by 2. The
// subarray is a view of the module's memory, not a copy, and definePageGlyphs passes a local
// array, so it holds good only during the call.
EM_JS(void, carryon_define_glyphs, (const char32_t* glyphs), {
    Module.page.defineGlyphs(HEAPU32.subarray(glyphs >> 2, (glyphs >> 2) + 256));
});
EM_JS(void, carryon_define_keys, (const char* json, int length), {
    Module.page.defineKeys(new TextDecoder().decode(HEAPU8.subarray(json, json + length)));
});
EM_JS(void, carryon_frame, (int cleared, int scrolled), { Module.page.frame(cleared !== 0, scrolled); });
EM_JS(void, carryon_show_row, (int row, const char* cells, int width), {
    Module.page.showRow(row, HEAPU8.subarray(cells, cells + width));
});
EM_JS(void, carryon_show_cursor, (int row, int column, int style, int answerRow), {
    Module.page.showCursor(row, column, ["hidden", "underline", "halfBlock"][style], answerRow);
});
EM_JS(void, carryon_ring, (int times), { Module.page.ring(times); });
EM_JS(void, carryon_run_ended, (), { Module.page.runEnded(); });
EM_ASYNC_JS(void, carryon_await_new_run, (), { await Module.page.newRun(); });
// Seconds since local midnight, cut to hundredths: 01:02:03.456 gives 372345 hundredths, so
// 3723.45.
EM_JS(double, carryon_time_of_day, (), {
    const now = new Date();
    const hundredths = ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100
                     + Math.floor(now.getMilliseconds() / 10);
    return hundredths / 100;
});
// clang-format on

namespace carryon {

namespace {
constexpr int scanBase = pageScanBase;
// The page names the cursor styles by these numbers.
static_assert(static_cast<int>(CursorStyle::hidden) == 0 && static_cast<int>(CursorStyle::underline) == 1 &&
              static_cast<int>(CursorStyle::halfBlock) == 2);
}  // namespace

KeyText PageKeyboard::pollKey() {
    const int key = carryon_take_key();
    if (key == pageNoKey) return {};
    // Numbers from scanBase up are scan codes moved up by that base; those below it are character
    // codes. pageNoKey has to be ruled out before either reading.
    if (key >= scanBase) return scanKey(static_cast<unsigned>(key - scanBase));
    return charKey(static_cast<unsigned>(key));
}

bool PageKeyboard::keyWaiting() { return carryon_key_waiting() != 0; }
void PageKeyboard::discardKeys() { carryon_discard_keys(); }
void PageKeyboard::awaitKey() { carryon_await_key(); }
void PageKeyboard::pause(int milliseconds) { carryon_pause(milliseconds); }

void definePageGlyphs() {
    std::array<char32_t, 256> glyphs{};
    for (unsigned code = 0; code < glyphs.size(); ++code)
        glyphs[code] = cp437ToUnicode(static_cast<unsigned char>(code));
    carryon_define_glyphs(glyphs.data());
}

void definePageKeys() {
    const std::string_view json = pageKeyTableJson();
    carryon_define_keys(json.data(), static_cast<int>(json.size()));
}

void PageDisplay::present(const ConsoleState& screen) {
    // The page's reader follows the rows across clears and scrolls.
    const ScreenChanges& changes = screen.changes();
    const bool cleared = changes.now().clears != clears_;
    // After a clear only the scrolls since the last one count. With scrolls_ at 10, a clear at 14
    // and 17 now, the page is told 3, not 7.
    const std::uint64_t scrolled =
        changes.now().scrolls - (cleared ? changes.scrollsAtLastClear() : scrolls_);
    clears_ = changes.now().clears;
    scrolls_ = changes.now().scrolls;
    // The cap keeps the 64-bit count within an int.
    carryon_frame(cleared ? 1 : 0, static_cast<int>(std::min<std::uint64_t>(scrolled, 1000)));
    shown_.resize(static_cast<std::size_t>(screen.height()));
    for (int row = 1; row <= screen.height(); ++row) {
        const std::string_view cells = screen.rowCells(row);
        std::string& shown = shown_[static_cast<std::size_t>(row - 1)];
        // shown_ goes by row position and is not shifted on a scroll, so a row is sent when its
        // position holds other cells than were last sent there.
        if (shown == cells) continue;
        shown.assign(cells);
        carryon_show_row(row, cells.data(), screen.width());
    }
    showCursor(screen, screen.cursorStyle());
    const auto bells = changes.now().bells;
    if (bells != bells_) {
        carryon_ring(static_cast<int>(bells - bells_));
        bells_ = bells;
    }
}

void PageDisplay::finish(const ConsoleState& screen) {
    present(screen);
    // As a terminal is handed back: the cursor shown where output stopped.
    showCursor(screen, CursorStyle::underline);
    carryon_run_ended();
}

void PageDisplay::showCursor(const ConsoleState& screen, CursorStyle style) {
    const Position at = screen.cursorPosition();
    // In pendingWrap the cursor is drawn on the row's last cell.
    const int column = at.column > screen.width() ? screen.width() : at.column;
    // Rows count from 1, so 0 tells the page there is no answer line.
    carryon_show_cursor(at.row, column, static_cast<int>(style), screen.answerLineRow().value_or(0));
}

float PageClock::timeOfDay() { return static_cast<float>(carryon_time_of_day()); }

void awaitNewRun() { carryon_await_new_run(); }

}  // namespace carryon
