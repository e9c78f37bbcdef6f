#pragma once
// The PC keyboard's codes as the page's key mapping (keys.js) needs them,
// taken from the console's own key tables so that the web edition gives
// every key the code the terminal edition gives it. Pure: no browser.
//
// A key crosses to the page as a number: 1 to 255 for a key that produces
// that character code, 256 plus the scan code for one that produces none,
// and pageNoKey for no key (none waiting, or a key the PC gives nothing for).

#include <span>
#include <string_view>

#include "console/keys.hpp"

namespace carryon {

inline constexpr int pageScanBase = 256;
inline constexpr int pageNoKey = -1;

// A key by the name a browser gives it (KeyboardEvent.key), or a sign by
// the character of its key on the US layout, and its numbers plain, with
// Shift, with Ctrl and with Alt.
struct PageKey {
    const char* name;
    int plain, shift, ctrl, alt;
};

// Keys that produce no character: the cursor keys and F1 to F12.
std::span<const PageKey> namedPageKeys();
// Enter, Backspace, Esc, Tab and Space.
std::span<const PageKey> characterPageKeys();
// Alt with the key of each US-layout character from '!' to '~' (upper-case
// letters as lower-case ones); the unknown key where the PC has no code.
int altPageKey(char c);
// Ctrl with the signs that have codes of their own.
std::span<const PageKey> ctrlPageKeys();
inline constexpr int pageCtrlBreak = pageScanBase + static_cast<int>(keys::scan::ctrlBreak);
inline constexpr int pageUnknownKey = pageScanBase + static_cast<int>(keys::scan::unknown);

// The table as JSON, as the page's defineKeys takes it. Built once; the
// view stays valid.
std::string_view pageKeyTableJson();

}  // namespace carryon
