/*
 * Builds the tables that give each browser key its PC code and renders them once as JSON for the
 * page. A character keeps its own code while a key without one gets its scan code raised by
 * pageScanBase, so a single int tells the two kinds apart. pageKeyTableJson runs the constexpr
 * tables through the Json writer, and the span functions give out the same tables without a copy.
 * Alt with a character has no table: altPageKey works it out from pc::altScanCode.
 */
#include "web/page_keys.hpp"

#include <array>
#include <cstddef>

#include "console/keys.hpp"
#include "console/pc_keys.hpp"

namespace carryon {

namespace {

using namespace keys;

// A scan code of 59 becomes 315, clear of the character codes, which end at 255.
constexpr int scanNumber(unsigned code) { return pageScanBase + static_cast<int>(code); }

constexpr PageKey named(const char* name, const pc::KeyCodes& codes) {
    return {name, scanNumber(codes.plain), scanNumber(codes.shift), scanNumber(codes.ctrl),
        scanNumber(codes.alt)};
}

// clang-format off
constexpr PageKey namedKeys[] = {
    named("Home", pc::home),         named("End", pc::end),
    named("ArrowUp", pc::up),        named("ArrowDown", pc::down),
    named("ArrowLeft", pc::left),    named("ArrowRight", pc::right),
    named("PageUp", pc::pageUp),     named("PageDown", pc::pageDown),
    named("Insert", pc::insert),     named("Delete", pc::del),
    named("Clear", pc::keypad5),  // the keypad's 5 without Num Lock
    named("F1", pc::function(1)),    named("F2", pc::function(2)),
    named("F3", pc::function(3)),    named("F4", pc::function(4)),
    named("F5", pc::function(5)),    named("F6", pc::function(6)),
    named("F7", pc::function(7)),    named("F8", pc::function(8)),
    named("F9", pc::function(9)),    named("F10", pc::function(10)),
    named("F11", pc::function(11)),  named("F12", pc::function(12)),
};
// clang-format on

constexpr int code(unsigned c) { return static_cast<int>(c); }

// Each row runs plain, Shift, Ctrl, Alt. Bare codes are characters and scanNumber marks scan
// codes, so Tab alone crosses as a character but Shift with Tab as a scan code. The rows agree
// with `specials` in win/record_keys.cpp; a change here needs the same change there.
constexpr PageKey characterKeys[] = {
    {"Enter", code(enter), code(enter), code(ctrlJ), scanNumber(scan::altEnter)},
    {"Backspace", code(backspace), code(backspace), 127, scanNumber(scan::altBackspace)},
    {"Escape", code(escape), code(escape), code(escape), scanNumber(scan::altEscape)},
    {"Tab", code(tab), scanNumber(scan::shiftTab), scanNumber(scan::ctrlTab), scanNumber(scan::altTab)},
    {" ", ' ', ' ', ' ', ' '},
};

// Ctrl with a sign: one number, whatever else is held.
constexpr PageKey ctrlKey(const char* sign, int number) { return {sign, number, number, number, number}; }

// clang-format off
constexpr PageKey ctrlKeys[] = {
    ctrlKey("[", code(escape)),  ctrlKey("\\", code(ctrlBackslash)), ctrlKey("]", code(ctrlRightBracket)),
    ctrlKey("6", code(ctrl6)),   ctrlKey("-", code(ctrlMinus)),      ctrlKey("2", scanNumber(scan::ctrl2)),
};
// clang-format on

// The JSON, written once into a buffer of its own: the table is small and
// fixed, so nothing is allocated.
class Json {
public:
    void put(char c) {
        // What no longer fits is dropped without a sign, so a table that grows must still end
        // within the 4096 characters.
        if (size_ < buffer_.size()) buffer_[size_++] = c;
    }
    void put(std::string_view text) {
        for (char c : text) put(c);
    }
    void name(std::string_view text) {
        put('"');
        for (char c : text) {
            // A key's name can itself be a backslash, which unescaped would swallow the closing
            // quote.
            if (c == '"' || c == '\\') put('\\');
            put(c);
        }
        put("\":");
    }
    void number(int value) {
        if (value < 0) {
            put('-');
            value = -value;
        }
        // Recursion puts the higher digits first: 315 writes 31 before its 5, and 31 writes 3
        // before its 1.
        if (value >= 10) number(value / 10);
        put(static_cast<char>('0' + value % 10));
    }
    // The keys by name: each with its four numbers, or with `plainOnly`
    // its one.
    void keys(std::string_view title, std::span<const PageKey> table, bool plainOnly = false) {
        name(title);
        put('{');
        for (const PageKey& key : table) {
            if (&key != table.data()) put(',');
            name(key.name);
            if (plainOnly) {
                number(key.plain);
                continue;
            }
            put('[');
            for (int value : {key.plain, key.shift, key.ctrl}) {
                number(value);
                put(',');
            }
            number(key.alt);
            put(']');
        }
        put('}');
    }
    std::string_view text() const { return {buffer_.data(), size_}; }

private:
    std::array<char, 4096> buffer_{};
    std::size_t size_ = 0;
};

}  // namespace

std::span<const PageKey> namedPageKeys() { return namedKeys; }
std::span<const PageKey> characterPageKeys() { return characterKeys; }
std::span<const PageKey> ctrlPageKeys() { return ctrlKeys; }

int altPageKey(char c) { return scanNumber(pc::altScanCode(static_cast<unsigned char>(c))); }

std::string_view pageKeyTableJson() {
    // Static because the returned view points into this object's buffer; the first call builds it
    // and later calls reuse it.
    static const Json json = [] {
        Json out;
        out.put('{');
        out.keys("named", namedKeys);
        out.put(',');
        out.keys("characterKeys", characterKeys);
        out.put(',');
        out.keys("ctrl", ctrlKeys, true);
        out.put(',');
        out.name("alt");
        out.put('{');
        bool first = true;
        for (char c = '!'; c <= '~'; ++c) {
            // Upper-case letters would repeat keys listed in lower case. Keys without a code are
            // left out, and their number goes in once, as "unknown".
            if ((c >= 'A' && c <= 'Z') || altPageKey(c) == pageUnknownKey) continue;
            // '!' itself may be skipped, so a flag and not the loop's start decides on the comma.
            if (!first) out.put(',');
            first = false;
            out.name(std::string_view(&c, 1));
            out.number(altPageKey(c));
        }
        out.put("},");
        out.name("ctrlBreak");
        out.number(pageCtrlBreak);
        out.put(',');
        out.name("unknown");
        out.number(pageUnknownKey);
        out.put(',');
        out.name("noKey");
        out.number(pageNoKey);
        out.put('}');
        return out;
    }();
    return json.text();
}

}  // namespace carryon
