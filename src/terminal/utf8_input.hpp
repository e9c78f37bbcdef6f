#pragma once
// UTF-8 read a byte at a time, as the key decoder gets it: one character
// being put together, and where a string's bytes stand among characters.
// Never throws; overlong forms, surrogates and values past U+10FFFF are no
// characters.

#include <cstdint>
#include <optional>

namespace carryon {

// How many continuation bytes follow a UTF-8 lead byte: 1 to 3, or 0 for a
// byte that leads no character (ASCII, a continuation byte, an overlong or
// out-of-range lead).
constexpr int utf8Continuations(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One character, from its lead byte on.
class Utf8Character {
public:
    // Whether `lead` begins a character; if so, it is the one under way.
    bool start(unsigned char lead) {
        static constexpr unsigned leadBits[] = {0, 0x1F, 0x0F, 0x07};
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        const int continuations = utf8Continuations(lead);
        if (continuations == 0) return false;
        needed_ = continuations;
        value_ = lead & leadBits[continuations];
        least_ = least[continuations];
        return true;
    }
    // Takes a continuation byte; true once the character is complete.
    bool add(unsigned char continuation) {
        value_ = (value_ << 6) | (continuation & 0x3Fu);
        return --needed_ == 0;
    }
    // The complete character, or nothing where it is no valid one.
    std::optional<char32_t> value() const {
        const bool valid = value_ >= least_ && value_ <= 0x10FFFF && !(value_ >= 0xD800 && value_ <= 0xDFFF);
        if (!valid) return std::nullopt;
        return value_;
    }

private:
    char32_t value_ = 0;
    char32_t least_ = 0;
    int needed_ = 0;
};

// Whether a string's byte is C1 ST, 0x9C, where it is that control and not
// part of a character. Without UTF-8 it always is. In UTF-8 the byte is a
// continuation byte: inside a character (a title's "Ŝ" is C5 9C) it is
// text, as xterm has it; where no character is open it can be nothing but
// the control; and the character U+009C (C2 9C) is the control itself, as
// a terminal sending 8-bit controls writes it in UTF-8.
class StringTerminator {
public:
    bool ends(unsigned char byte, bool utf8) {
        constexpr unsigned char st = 0x9C;
        if (!utf8) return byte == st;
        if (isContinuation(byte) && left_ > 0) {
            --left_;
            return lead_ == 0xC2 && byte == st;
        }
        left_ = utf8Continuations(byte);
        lead_ = byte;
        return byte == st;
    }
    void reset() { left_ = 0; }

private:
    int left_ = 0;            // continuation bytes the open character needs
    unsigned char lead_ = 0;  // and that character's first byte
};

}  // namespace carryon
