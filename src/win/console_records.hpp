#pragma once
// The Windows console's input records and screen cells as this program
// reads and writes them: the fields of KEY_EVENT_RECORD, the kinds of
// INPUT_RECORD and CHAR_INFO's cell, in types of its own, so that the key
// mapping and the frame writer are plain code that builds and is tested
// anywhere. windows_console.cpp copies the system's records into these and
// checks every number below against <windows.h>.

#include <cstdint>

namespace carryon::win {

// KEY_EVENT_RECORD: one key going down (again, `repeatCount` times, while
// it is held) or up.
struct KeyRecord {
    bool keyDown = true;
    unsigned repeatCount = 1;
    unsigned virtualKey = 0;
    unsigned scanCode = 0;
    char16_t character = 0;    // uChar.UnicodeChar; 0 where the key types none
    unsigned controlKeys = 0;  // dwControlKeyState
};

// INPUT_RECORD's EventType, of which only key records carry keys.
enum class RecordKind { key, mouse, windowSize, menu, focus };

struct InputRecord {
    RecordKind kind = RecordKind::key;
    KeyRecord key{};  // for RecordKind::key
};

// What the console's control handler is told besides keys.
enum class ControlEvent { ctrlC, ctrlBreak, close };

// dwControlKeyState's bits.
namespace held {
inline constexpr unsigned rightAlt = 0x0001, leftAlt = 0x0002;
inline constexpr unsigned rightCtrl = 0x0004, leftCtrl = 0x0008;
inline constexpr unsigned shift = 0x0010;
inline constexpr unsigned numLockOn = 0x0020;
inline constexpr unsigned enhanced = 0x0100;  // a grey key, or the keypad's Enter and /
inline constexpr unsigned alt = rightAlt | leftAlt, ctrl = rightCtrl | leftCtrl;
}  // namespace held

// The virtual-key codes the mapping names.
namespace vk {
inline constexpr unsigned cancel = 0x03;  // Ctrl+Break
inline constexpr unsigned back = 0x08, tab = 0x09, clear = 0x0C, enter = 0x0D;
inline constexpr unsigned shift = 0x10, control = 0x11, menu = 0x12;  // menu: Alt
inline constexpr unsigned capital = 0x14, escape = 0x1B, space = 0x20;
inline constexpr unsigned prior = 0x21, next = 0x22, end = 0x23, home = 0x24;
inline constexpr unsigned left = 0x25, up = 0x26, right = 0x27, down = 0x28;
inline constexpr unsigned insert = 0x2D, del = 0x2E;
inline constexpr unsigned digit0 = 0x30, letterA = 0x41, letterZ = 0x5A;
inline constexpr unsigned leftWindows = 0x5B, rightWindows = 0x5C;
inline constexpr unsigned numpad0 = 0x60, numpad9 = 0x69;
inline constexpr unsigned f1 = 0x70, f12 = 0x7B;
inline constexpr unsigned numLock = 0x90, scrollLock = 0x91;
inline constexpr unsigned leftShift = 0xA0, rightMenu = 0xA5;  // the sided Shift, Ctrl, Alt
// The sign keys, named by their characters on the US layout.
inline constexpr unsigned oem1 = 0xBA, oemPlus = 0xBB, oemComma = 0xBC, oemMinus = 0xBD;
inline constexpr unsigned oemPeriod = 0xBE, oem2 = 0xBF, oem3 = 0xC0;
inline constexpr unsigned oem4 = 0xDB, oem5 = 0xDC, oem6 = 0xDD, oem7 = 0xDE;
}  // namespace vk

// CHAR_INFO: a cell's UTF-16 character and its colours.
struct Cell {
    char16_t character;
    std::uint16_t attributes;
    bool operator==(const Cell&) const = default;
};

// FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE on a black background.
inline constexpr std::uint16_t lightGreyOnBlack = 0x0007;

}  // namespace carryon::win
