#pragma once
// The console's input records as the PC keyboard's keys: each key-down
// record becomes the KeyText the PC gives that key, through the tables of
// console/pc_keys.hpp, found by its virtual key (the record's own scan code
// is not the PC's for F11, F12 and the keys with Shift, Ctrl or Alt).
// Pure: no console, no system headers.
//
// What a record gives:
//   key-up records        nothing, but Alt's release ends an Alt+keypad
//                         character (below)
//   Enter, Esc, Tab,      their PC codes alone and with Shift, Ctrl and
//   Backspace, Space      Alt; Esc's character may be 0
//   the cursor keys, F1   0 and the scan code, by pc::withModifier; the
//   to F12, keypad 5      grey keys as their twins on the keypad
//   Ctrl with a key       its control code (Ctrl+C is 3); Ctrl+Break
//                         (VK_CANCEL) 0 and 0
//   Alt with a key        0 and the PC's Alt scan code of its US place
//   AltGr (Ctrl and Alt   the character; the lone Ctrl record some layouts
//   with a character)     send before it, and dead keys, give nothing
//   a character           its code page 437 code, where that is one of the
//                         page's ordinary characters (32 to 255); UTF-16
//                         surrogate pairs are joined; others give nothing
//   Alt held with keypad  the character of the number typed, at Alt's
//   digits                release: the console's where it composed one,
//                         else the PC's code page 437 code
//   the repeat count      that many keys
//   other kinds           nothing: window sizes (the screen keeps its size),
//                         the mouse, focus and menus
// Keys that are no PC key and type no character (F13 and on, the Windows
// keys, volume keys) give nothing.

#include <cstdint>
#include <deque>
#include <optional>

#include "console/text.hpp"
#include "win/console_records.hpp"

namespace carryon::win {

class RecordKeys {
public:
    // Takes one record; the keys it gives join the queue.
    void take(const InputRecord& record);
    // Takes what the control handler recorded: Ctrl+C as its key, 3;
    // Ctrl+Break as 0 and 0. The closing console gives no key.
    void take(ControlEvent event);

    bool keyWaiting() const { return !queue_.empty(); }
    // The oldest waiting key, or "".
    KeyText pollKey();
    void discardKeys() { queue_.clear(); }

private:
    void takeKey(const KeyRecord& key);
    bool composing(const KeyRecord& key);
    void finishComposing(const KeyRecord& altRelease);
    std::optional<KeyText> keyOf(const KeyRecord& key, char16_t high);
    std::optional<KeyText> typed(const KeyRecord& key, char16_t high);

    std::deque<KeyText> queue_;
    // The number typed on the keypad while Alt is held, if one is.
    std::optional<std::uint32_t> composed_;
    // A UTF-16 high surrogate waiting for its low one.
    char16_t highSurrogate_ = 0;
};

}  // namespace carryon::win
