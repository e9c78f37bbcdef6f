// The Windows console's input records against the PC keyboard's codes: the
// records as wine's tty console (keys sent by tmux), wine's window console
// (real X keys) and Windows' conhost give them, each key pressed and let go.
#include "win/record_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/printers.hpp"

namespace carryon::win {
namespace {

namespace codes = keys::scan;

// Control key states: left Ctrl, left Alt, right Alt, Shift, enhanced.
constexpr unsigned L = held::leftCtrl, A = held::leftAlt, RA = held::rightAlt, S = held::shift,
                   E = held::enhanced;

// The state is a set of flags joined with |, such as L | E for left Ctrl with an enhanced key.
InputRecord record(bool down, unsigned virtualKey, unsigned scan, char16_t c, unsigned state) {
    return {RecordKind::key, KeyRecord{.keyDown = down,
                                 .repeatCount = 1,
                                 .virtualKey = virtualKey,
                                 .scanCode = scan,
                                 .character = c,
                                 .controlKeys = state}};
}

// A key pressed and let go: its down and its up record.
std::vector<InputRecord> press(unsigned virtualKey, unsigned scan, char16_t c, unsigned state = 0) {
    // Both records carry the same character and state, so the mapping must take the key from the
    // down record alone or it would come twice.
    return {record(true, virtualKey, scan, c, state), record(false, virtualKey, scan, c, state)};
}

// The left side is taken by value and extended, so chains of presses keep their order and the
// operands stay as they were.
std::vector<InputRecord> operator+(std::vector<InputRecord> a, const std::vector<InputRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shift, Ctrl or Alt held around other records, as a console reports them.
std::vector<InputRecord> holding(unsigned modifier, const std::vector<InputRecord>& inside) {
    // Shift is matched exactly and Ctrl by its mask; what is left counts as Alt. The modifier's
    // own down record has the flag set and its release has state 0. The records inside are passed
    // on unchanged, so the caller has to put the modifier into their state too, as in holding(L,
    // press(0x25, 0x4B, 0, L)).
    const unsigned key = modifier == S ? vk::shift : (modifier & held::ctrl) ? vk::control : vk::menu;
    const unsigned scan = key == vk::shift ? 0x2A : key == vk::control ? 0x1D : 0x38;
    const std::vector<InputRecord> down{record(true, key, scan, 0, modifier)};
    return down + inside + std::vector{record(false, key, scan, 0, 0)};
}

// The mapping starts afresh for each call, so a modifier held or a half-typed code in one case
// cannot reach the next. The records are all taken before the first key is polled, so the keys
// must wait in order.
std::vector<KeyText> keysOf(const std::vector<InputRecord>& records) {
    RecordKeys keys;
    for (const InputRecord& r : records) keys.take(r);
    std::vector<KeyText> out;
    while (keys.keyWaiting()) out.push_back(keys.pollKey());
    return out;
}

// c makes a key from a character code and s one from a scan code. The same number means different
// keys in the two: c(30) is what Ctrl+6 types, s(30) is Alt+a.
KeyText c(unsigned code) { return charKey(code); }
KeyText s(unsigned code) { return scanKey(code); }
const std::vector<KeyText> nothing{};

// The keys must match in order and number, so a key too many fails a case just as a missing one
// does.
struct Case {
    const char* name;
    std::vector<InputRecord> records;
    std::vector<KeyText> keys;
};

// Virtual key, scan code, character and state as recorded; wine's tty
// console gives the cursor keys without the enhanced flag, its window
// console and Windows with it.
// clang-format off
const Case recorded[] = {
    {"a", press(0x41, 0x1E, 97), {c('a')}},
    {"Shift+A", holding(S, press(0x41, 0x1E, 65, S)), {c('A')}},
    {"Enter", press(0x0D, 0x1C, 13), {c(13)}},
    {"Backspace", press(0x08, 0x0E, 8), {c(8)}},
    {"Tab", press(0x09, 0x0F, 9), {c(9)}},
    {"Shift+Tab", holding(S, press(0x09, 0x0F, 9, S)), {s(codes::shiftTab)}},
    {"Esc, tty console: character 0", press(0x1B, 0x01, 0), {c(27)}},
    {"Esc, window console", press(0x1B, 0x01, 27), {c(27)}},
    {"arrows, tty console",
     press(0x26, 0x48, 0) + press(0x28, 0x50, 0) + press(0x25, 0x4B, 0) + press(0x27, 0x4D, 0),
     {s(codes::up), s(codes::down), s(codes::left), s(codes::right)}},
    {"arrows, enhanced", press(0x26, 0x48, 0, E) + press(0x25, 0x4B, 0, E), {s(codes::up), s(codes::left)}},
    {"Home, End", press(0x24, 0x47, 0) + press(0x23, 0x4F, 0, E), {s(codes::home), s(codes::end)}},
    {"Insert, Delete, Page Up, Page Down",
     press(0x2D, 0x52, 0) + press(0x2E, 0x53, 0, E) + press(0x21, 0x49, 0) + press(0x22, 0x51, 0),
     {s(codes::insert), s(codes::del), s(codes::pageUp), s(codes::pageDown)}},
    {"Ctrl+Left, Right, Home, End, Page Down",
     holding(L, press(0x25, 0x4B, 0, L) + press(0x27, 0x4D, 0, L) + press(0x24, 0x47, 0, L | E) +
                    press(0x23, 0x4F, 0, L) + press(0x22, 0x51, 0, L)),
     {s(codes::ctrlLeft), s(codes::ctrlRight), s(codes::ctrlHome), s(codes::ctrlEnd),
      s(codes::ctrlPageDown)}},
    {"F1, F10, F11, F12 (scan codes 3B, 44, 57, 58)",
     press(0x70, 0x3B, 0) + press(0x79, 0x44, 0) + press(0x7A, 0x57, 0) + press(0x7B, 0x58, 0),
     {s(59), s(68), s(133), s(134)}},
    {"Shift+F1, Ctrl+F12, Alt+F11",
     holding(S, press(0x70, 0x3B, 0, S)) + holding(L, press(0x7B, 0x58, 0, L)) +
         holding(A, press(0x7A, 0x57, 0, A)),
     {s(84), s(138), s(139)}},
    {"Alt+a, Alt+x", holding(A, press(0x41, 0x1E, 97, A) + press(0x58, 0x2D, 120, A)), {s(30), s(45)}},
    {"Alt+Enter, Alt+Backspace, Alt+Esc, Alt+1",
     holding(A, press(0x0D, 0x1C, 13, A) + press(0x08, 0x0E, 8, A) + press(0x1B, 0x01, 27, A) +
                    press(0x31, 0x02, '1', A)),
     {s(codes::altEnter), s(codes::altBackspace), s(codes::altEscape), s(120)}},
    {"Alt+Up, a grey key", holding(A, press(0x26, 0x48, 0, A | E)), {s(codes::altUp)}},
    {"Ctrl+A, Ctrl+H", holding(L, press(0x41, 0x1E, 1, L) + press(0x48, 0x23, 8, L)), {c(1), c(8)}},
    {"Ctrl+C", holding(L, press(0x43, 0x2E, 3, L)), {c(keys::ctrlC)}},
    {"Ctrl+Enter, Ctrl+Backspace, Ctrl+Tab",
     holding(L, press(0x0D, 0x1C, 10, L) + press(0x08, 0x0E, 127, L) + press(0x09, 0x0F, 0, L)),
     {c(10), c(127), s(codes::ctrlTab)}},
    {"Ctrl with [ \\ ] 6 - 2 and Space",
     holding(L, press(0xDB, 0x1A, 27, L) + press(0xDC, 0x2B, 28, L) + press(0xDD, 0x1B, 29, L) +
                    press(0x36, 0x07, 30, L) + press(0xBD, 0x0C, 31, L) + press(0x32, 0x03, 0, L) +
                    press(0x20, 0x39, 32, L)),
     {c(27), c(28), c(29), c(30), c(31), s(codes::ctrl2), c(' ')}},
    {"Ctrl+Break, window console", holding(L, press(0x03, 0x45, 0, L)), {s(codes::ctrlBreak)}},
    {"Ctrl+Break, as the helper types it", press(0x03, 0x46, 0, L | E), {s(codes::ctrlBreak)}},
    {"e acute, tty console", press(0x00, 0x00, 233), {c(130)}},
    {"e acute, window console", press(0xDF, 0x60, 233), {c(130)}},
    {"keypad 5 without Num Lock, keypad Enter", press(0x0C, 0x4C, 0) + press(0x0D, 0x1C, 13, E),
     {s(codes::keypad5), c(13)}},
    {"AltGr+Q, German layout, wine", press(0xDF, 0x65, 0) + press(0x51, 0x10, 64), {c('@')}},
    {"AltGr+Q, German layout, Windows: the lone left Ctrl, then right Alt",
     holding(L, std::vector{record(true, 0x12, 0x38, 0, L | RA | E)} + press(0x51, 0x10, 64, L | RA) +
                    std::vector{record(false, 0x12, 0x38, 0, L | E)}),
     {c('@')}},
    {"Ctrl+Alt+Q, German layout: no character", holding(L, holding(A, press(0x51, 0x10, 0, L | A))),
     {s(codes::unknown)}},
    {"AltGr+E, the euro sign: not on the PC's page", press(0x45, 0x12, 0x20AC, L | RA), nothing},
    {"a dead key, then e: the composed character", press(0xDC, 0x29, 0) + press(0x45, 0x12, 0xEA), {c(136)}},
    {"key-up records alone", {record(false, 0x41, 0x1E, 97, 0), record(false, 0x0D, 0x1C, 13, 0)}, nothing},
    {"a key held: its repeat count",
     {{RecordKind::key,
       {.keyDown = true, .repeatCount = 3, .virtualKey = 0x41, .scanCode = 0x1E, .character = 97}}},
     {c('a'), c('a'), c('a')}},
    {"Alt with keypad 1 3 0, composed by the console at Alt's release",
     std::vector{record(true, 0x12, 0x38, 0, A)} + press(0x61, 0x4F, 0, A | held::numLockOn) +
         press(0x63, 0x51, 0, A) + press(0x60, 0x52, 0, A) + std::vector{record(false, 0x12, 0x38, 0xE9, 0)},
     {c(130)}},
    {"Alt with keypad 6 5 without Num Lock, composed here",
     std::vector{record(true, 0x12, 0x38, 0, A)} + press(0x27, 0x4D, 0, A) + press(0x0C, 0x4C, 0, A) +
         std::vector{record(false, 0x12, 0x38, 0, 0)},
     {c('A')}},
    {"a surrogate pair: not on the PC's page; what follows still types",
     press(0xE7, 0, 0xD83D) + press(0xE7, 0, 0xDE00) + press(0x41, 0x1E, 97), {c('a')}},
    {"F13, the Windows key, Caps Lock, Num Lock: no PC key",
     press(0x7C, 0x64, 0) + press(0x5B, 0x5B, 0, E) + press(0x14, 0x3A, 0) + press(0x90, 0x45, 0), nothing},
};
// clang-format on

TEST(RecordKeys, RecordedRecordsGiveThePcsCodes) {
    // Some cases need more than a look at one record. F11 has scan code 0x57, which is 87, but
    // gives 133. The character 233 gives 130, its place on the PC's code page, while the euro sign
    // has no place there and gives nothing. Left Ctrl with right Alt and the character 64 is a
    // plain "@", but left Ctrl with left Alt and no character gives the unknown key. Keypad 6 and
    // 5 under Alt make 65, an "A", which comes when Alt is let go with character 0; if the release
    // brings a character, that one is used.
    for (const Case& test : recorded) {
        // Names the case in a failure, since the keys alone would not tell which row of the table
        // it was.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(keysOf(test.records), test.keys);
    }
}

TEST(RecordKeys, OtherRecordsAndTheClosingConsoleGiveNoKey) {
    RecordKeys keys;
    for (RecordKind kind : {RecordKind::windowSize, RecordKind::mouse, RecordKind::focus, RecordKind::menu})
        keys.take(InputRecord{kind, {}});
    // Closing the console is a control event like the breaks, but it must not put a key in the
    // queue.
    keys.take(ControlEvent::close);
    EXPECT_FALSE(keys.keyWaiting());
    // Polling with no key waiting gives an empty text and does not block, so callers can tell it
    // from a key.
    EXPECT_EQ(keys.pollKey(), "");
}

TEST(RecordKeys, ControlEventsAreTheirKeysInTurnWithTheRecords) {
    RecordKeys keys;
    // The up record of the "a" adds nothing, so the queue then holds three keys: the letter,
    // Ctrl+Break and Ctrl+C. A break takes its place behind keys typed earlier and does not
    // overtake them.
    for (const InputRecord& r : press(0x41, 0x1E, 97)) keys.take(r);
    keys.take(ControlEvent::ctrlBreak);
    keys.take(ControlEvent::ctrlC);
    EXPECT_EQ(keys.pollKey(), c('a'));
    // The two events differ in kind: Ctrl+Break comes as a scan code key, Ctrl+C as a character.
    EXPECT_EQ(keys.pollKey(), s(codes::ctrlBreak));
    EXPECT_EQ(keys.pollKey(), c(keys::ctrlC));
    // The three polls have emptied the queue, so a new key is needed for discardKeys to have
    // something to drop. Keys from control events are dropped like typed ones.
    keys.take(ControlEvent::ctrlC);
    keys.discardKeys();
    EXPECT_FALSE(keys.keyWaiting());
}

}  // namespace
}  // namespace carryon::win
