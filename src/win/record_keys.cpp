#include "win/record_keys.hpp"

#include <algorithm>
#include <utility>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/pc_keys.hpp"

namespace carryon::win {
namespace {

namespace codes = keys::scan;

bool isModifier(unsigned key) {
    switch (key) {
    case vk::shift:
    case vk::control:
    case vk::menu:
    case vk::capital:
    case vk::numLock:
    case vk::scrollLock:
    case vk::leftWindows:
    case vk::rightWindows: return true;
    default: return key >= vk::leftShift && key <= vk::rightMenu;
    }
}

// The keys that type no character, by the PC keyboard's codes.
std::optional<pc::KeyCodes> namedKey(unsigned key) {
    if (key >= vk::f1 && key <= vk::f12) return pc::function(key - vk::f1 + 1);
    switch (key) {
    case vk::prior: return pc::pageUp;
    case vk::next: return pc::pageDown;
    case vk::end: return pc::end;
    case vk::home: return pc::home;
    case vk::left: return pc::left;
    case vk::up: return pc::up;
    case vk::right: return pc::right;
    case vk::down: return pc::down;
    case vk::insert: return pc::insert;
    case vk::del: return pc::del;
    case vk::clear: return pc::keypad5;  // the keypad's 5 without Num Lock
    default: return std::nullopt;
    }
}

// The modifier parameter of pc::withModifier for what the record holds.
int modifierOf(unsigned heldKeys) {
    const unsigned bits = ((heldKeys & held::shift) ? pc::shiftBit : 0u) |
                          ((heldKeys & held::alt) ? pc::altBit : 0u) |
                          ((heldKeys & held::ctrl) ? pc::ctrlBit : 0u);
    return static_cast<int>(1 + bits);
}

// The keys with codes of their own alone, with Shift, Ctrl and Alt; Ctrl
// counts before Alt, Alt before Shift.
std::optional<KeyText> specialKey(unsigned key, unsigned heldKeys) {
    struct Special {
        unsigned key;
        KeyText plain, shifted, controlled, alted;
    };
    using keys::backspace, keys::enter, keys::escape, keys::tab;
    static const Special specials[] = {
        {vk::enter, charKey(enter), charKey(enter), charKey(keys::ctrlJ), scanKey(codes::altEnter)},
        {vk::back, charKey(backspace), charKey(backspace), charKey(127), scanKey(codes::altBackspace)},
        {vk::tab, charKey(tab), scanKey(codes::shiftTab), scanKey(codes::ctrlTab), scanKey(codes::altTab)},
        {vk::escape, charKey(escape), charKey(escape), charKey(escape), scanKey(codes::altEscape)},
        {vk::space, charKey(' '), charKey(' '), charKey(' '), charKey(' ')},
    };
    for (const Special& special : specials) {
        if (special.key != key) continue;
        if (heldKeys & held::ctrl) return special.controlled;
        if (heldKeys & held::alt) return special.alted;
        return (heldKeys & held::shift) ? special.shifted : special.plain;
    }
    return std::nullopt;
}

// The character of a letter, digit or sign key on the US layout (letters in
// lower case): the place Ctrl and Alt combinations are known by.
std::optional<unsigned char> usSign(unsigned key) {
    if (key >= vk::letterA && key <= vk::letterZ)
        return static_cast<unsigned char>('a' + (key - vk::letterA));
    if (key >= vk::digit0 && key <= vk::digit0 + 9)
        return static_cast<unsigned char>('0' + (key - vk::digit0));
    // clang-format off
    static constexpr std::pair<unsigned, unsigned char> signs[] = {
        {vk::oem1, ';'},      {vk::oemPlus, '='},   {vk::oemComma, ','}, {vk::oemMinus, '-'},
        {vk::oemPeriod, '.'}, {vk::oem2, '/'},      {vk::oem3, '`'},     {vk::oem4, '['},
        {vk::oem5, '\\'},     {vk::oem6, ']'},      {vk::oem7, '\''},
    };
    // clang-format on
    for (const auto& [signKey, sign] : signs)
        if (signKey == key) return sign;
    return std::nullopt;
}

// Ctrl with the key of a US-layout sign.
KeyText controlKey(unsigned char sign) {
    if (sign >= 'a' && sign <= 'z') return charKey(static_cast<unsigned>(sign - 'a' + 1));
    switch (sign) {
    case '[': return charKey(keys::escape);
    case '\\': return charKey(keys::ctrlBackslash);
    case ']': return charKey(keys::ctrlRightBracket);
    case '6': return charKey(keys::ctrl6);
    case '-': return charKey(keys::ctrlMinus);
    case '2': return scanKey(codes::ctrl2);  // Ctrl+@, the NUL character
    default: return scanKey(codes::unknown);
    }
}

// The keypad's digit keys: with Num Lock on, and off (the cursor keys that
// are not the grey ones).
std::optional<unsigned> keypadDigit(const KeyRecord& key) {
    if (key.virtualKey >= vk::numpad0 && key.virtualKey <= vk::numpad9) return key.virtualKey - vk::numpad0;
    if (key.controlKeys & held::enhanced) return std::nullopt;
    static constexpr unsigned digits[] = {
        vk::insert, vk::end, vk::down, vk::next, vk::left, vk::clear, vk::right, vk::home, vk::up, vk::prior};
    const auto* at = std::find(std::begin(digits), std::end(digits), key.virtualKey);
    if (at == std::end(digits)) return std::nullopt;
    return static_cast<unsigned>(at - std::begin(digits));
}

// The one character rule of every edition: a typed character enters as its
// code page 437 code where that is an ordinary character of the answer line.
std::optional<KeyText> pageCharacter(char32_t c) {
    if (auto page = unicodeToCp437(c); page && *page >= 32) return charKey(*page);
    return std::nullopt;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

void RecordKeys::take(const InputRecord& record) {
    if (record.kind == RecordKind::key) takeKey(record.key);
}

void RecordKeys::take(ControlEvent event) {
    if (event == ControlEvent::ctrlC) queue_.push_back(charKey(keys::ctrlC));
    if (event == ControlEvent::ctrlBreak) queue_.push_back(scanKey(codes::ctrlBreak));
}

KeyText RecordKeys::pollKey() {
    if (queue_.empty()) return {};
    KeyText key = std::move(queue_.front());
    queue_.pop_front();
    return key;
}

void RecordKeys::takeKey(const KeyRecord& key) {
    if (!key.keyDown) {
        if (key.virtualKey == vk::menu) finishComposing(key);
        return;
    }
    // Held down, Shift, Ctrl and Alt repeat their own records.
    if (isModifier(key.virtualKey) || composing(key)) return;
    const auto text = keyOf(key, std::exchange(highSurrogate_, 0));
    if (!text) return;
    for (unsigned n = std::max(key.repeatCount, 1u); n > 0; --n) queue_.push_back(*text);
}

// A keypad digit with Alt held (and no Ctrl) adds to the number typed so
// far; any other key drops the number.
bool RecordKeys::composing(const KeyRecord& key) {
    const auto digit = keypadDigit(key);
    if (!digit || !(key.controlKeys & held::alt) || (key.controlKeys & held::ctrl)) {
        composed_.reset();
        return false;
    }
    // The PC keeps the number modulo 256, as a code of its code page.
    composed_ = (composed_.value_or(0) * 10 + *digit) % 256;
    return true;
}

void RecordKeys::finishComposing(const KeyRecord& altRelease) {
    const auto number = std::exchange(composed_, std::nullopt);
    if (!number) return;
    std::optional<KeyText> text;
    if (altRelease.character != 0)
        text = pageCharacter(altRelease.character);  // the console composed it
    else if (*number >= 32)
        text = charKey(*number);
    if (text) queue_.push_back(*text);
}

std::optional<KeyText> RecordKeys::keyOf(const KeyRecord& key, char16_t high) {
    const unsigned heldKeys = key.controlKeys;
    const bool ctrl = heldKeys & held::ctrl, alt = heldKeys & held::alt;
    if (key.virtualKey == vk::cancel) return scanKey(codes::ctrlBreak);
    if (auto special = specialKey(key.virtualKey, heldKeys)) return special;
    if (auto named = namedKey(key.virtualKey)) return scanKey(pc::withModifier(*named, modifierOf(heldKeys)));
    const auto sign = usSign(key.virtualKey);
    const bool characterKey = sign || key.character != 0;
    if (ctrl && alt) {
        // AltGr, as Windows reports it: the layout's third character.
        if (key.character >= 32) return typed(key, high);
        return characterKey ? std::optional(scanKey(codes::unknown)) : std::nullopt;
    }
    if (alt) {
        if (sign) return scanKey(pc::altScanCode(*sign));
        return characterKey ? std::optional(scanKey(codes::unknown)) : std::nullopt;
    }
    if (ctrl) {
        if (sign) return controlKey(*sign);
        if (key.character > 0 && key.character < 32) return charKey(key.character);
        return characterKey ? std::optional(scanKey(codes::unknown)) : std::nullopt;
    }
    return typed(key, high);
}

// A character key without Ctrl or Alt (or with AltGr), after the key that
// gave `high` if that was a high surrogate: one waits for the low one that
// must come next.
std::optional<KeyText> RecordKeys::typed(const KeyRecord& key, char16_t high) {
    const char16_t c = key.character;
    if (isHighSurrogate(c)) {
        highSurrogate_ = c;
        return std::nullopt;
    }
    if (isLowSurrogate(c)) {
        if (!high) return std::nullopt;
        return pageCharacter(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (c - 0xDC00u));
    }
    return pageCharacter(c);
}

}  // namespace carryon::win
