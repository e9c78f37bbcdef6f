#include "terminal/key_decoder.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "terminal/cp437.hpp"
#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys::scan;

// A key and the scan codes it gives alone or with Shift, Ctrl or Alt.
// Shift alone changes only the function keys, as on the PC keyboard.
struct KeyCodes {
    unsigned plain, shift, ctrl, alt;
};

constexpr KeyCodes noKey{unknown, unknown, unknown, unknown};

// Keys named by a final letter: CSI X, CSI 1;m X, SS3 X.
//   xterm normal mode:      CSI A-D arrows, CSI H/F Home/End
//   xterm application mode: SS3 A-D, SS3 H/F; F1-F4 are SS3 P-S everywhere
//   modified (xterm, tmux): CSI 1;5D is Ctrl+Left, CSI 1;3A Alt+Up, ...
constexpr KeyCodes letterKey(unsigned char final) {
    switch (final) {
    case 'A': return {up, up, ctrlUp, altUp};
    case 'B': return {down, down, ctrlDown, altDown};
    case 'C': return {right, right, ctrlRight, altRight};
    case 'D': return {left, left, ctrlLeft, altLeft};
    case 'H': return {home, home, ctrlHome, altHome};
    case 'F': return {end, end, ctrlEnd, altEnd};
    case 'E': return {keypad5, keypad5, unknown, unknown};  // the keypad's centre
    case 'P': return {f1, shiftF1, ctrlF1, altF1};
    case 'Q': return {f1 + 1, shiftF1 + 1, ctrlF1 + 1, altF1 + 1};
    case 'R': return {f1 + 2, shiftF1 + 2, ctrlF1 + 2, altF1 + 2};
    case 'S': return {f1 + 3, shiftF1 + 3, ctrlF1 + 3, altF1 + 3};
    default: return noKey;
    }
}

// Keys named by a number: CSI n ~ and CSI n;m ~ (and rxvt's CSI n ^ $ @).
//   1/4 Home/End (tmux, screen, the Linux console), 7/8 Home/End (rxvt),
//   2 Insert, 3 Delete, 5 Page Up, 6 Page Down,
//   11-15 F1-F5 (rxvt; xterm has 15 for F5), 17-21 F6-F10, 23 F11, 24 F12.
constexpr KeyCodes numberKey(int number) {
    auto function = [](unsigned k) {  // F1 to F10, k from 0
        return KeyCodes{f1 + k, shiftF1 + k, ctrlF1 + k, altF1 + k};
    };
    switch (number) {
    case 1: case 7: return letterKey('H');
    case 4: case 8: return letterKey('F');
    case 2: return {insert, insert, ctrlInsert, altInsert};
    case 3: return {del, del, ctrlDelete, altDelete};
    case 5: return {pageUp, pageUp, ctrlPageUp, altPageUp};
    case 6: return {pageDown, pageDown, ctrlPageDown, altPageDown};
    case 11: case 12: case 13: case 14: case 15:
        return function(static_cast<unsigned>(number - 11));
    case 17: case 18: case 19: case 20: case 21:
        return function(static_cast<unsigned>(number - 12));
    case 23: return {f11, shiftF11, ctrlF11, altF11};
    case 24: return {f12, shiftF12, ctrlF12, altF12};
    default: return noKey;
    }
}

// The xterm modifier parameter m is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
unsigned withModifier(const KeyCodes& key, int modifier) {
    const int bits = modifier - 1;
    const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4, meta = bits & 8;
    if (bits < 0 || meta || (alt && ctrl)) return unknown;
    if (ctrl) return key.ctrl;
    if (alt) return key.alt;
    return shift ? key.shift : key.plain;
}

// Alt with a key arrives as ESC and the key; these are the PC keyboard's
// scan codes of Alt with the letters, digits and signs.
unsigned altScanCode(unsigned char c) {
    static constexpr std::array<unsigned char, 26> letters = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44}; // n-z
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return 120u + (c - '1');
    switch (c) {
    case '0': return 129; case '-': return 130; case '=': return 131;
    case '[': return 26;  case ']': return 27;  case ';': return 39;
    case '\'': return 40; case '`': return 41;  case '\\': return 43;
    case ',': return 51;  case '.': return 52;  case '/': return 53;
    default: return unknown;
    }
}

// Alt with a key that sends one byte, as ESC and that byte; nothing for the
// bytes that have no Alt form here.
std::optional<unsigned> altKeyOf(unsigned char byte, unsigned char erase) {
    if (byte >= 0x20 && byte < 0x7F) return altScanCode(byte);
    if (byte == 127 || byte == keys::backspace || byte == erase) return altBackspace;
    if (byte == keys::enter) return altEnter;
    if (byte == keys::tab) return altTab;
    return std::nullopt;
}

// The numeric keypad in application mode sends SS3 and a letter for its
// characters; a terminal left in that mode still types them.
std::optional<unsigned char> keypadCharacter(unsigned char final) {
    if (final >= 'p' && final <= 'y') return static_cast<unsigned char>('0' + (final - 'p'));
    switch (final) {
    case 'M': return static_cast<unsigned char>(keys::enter);
    case 'j': return '*'; case 'k': return '+'; case 'l': return ',';
    case 'm': return '-'; case 'n': return '.'; case 'o': return '/';
    case 'X': return '=';
    default: return std::nullopt;
    }
}

// Splits "n;m" into numbers; an empty field is 1. Nothing when the
// parameters are not plain digits and semicolons (a private marker, say).
std::optional<std::vector<int>> parameters(std::string_view text) {
    std::vector<int> numbers;
    while (true) {
        const auto semicolon = text.find(';');
        std::string_view field = text.substr(0, semicolon);
        int value = 1;
        if (!field.empty()) {
            auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
        }
        numbers.push_back(value);
        if (semicolon == std::string_view::npos) return numbers;
        text.remove_prefix(semicolon + 1);
    }
}

// The scan code of a whole CSI (or, with ss3, SS3) sequence; with alt, an
// ESC came before it (rxvt's Alt with a key that sends a sequence).
unsigned sequenceScanCode(std::string_view body, unsigned char final, bool ss3, bool alt) {
    auto numbers = parameters(body);
    if (!numbers || numbers->size() > 2) return unknown;
    const int first = (*numbers)[0];
    const int modifier = numbers->size() == 2 ? (*numbers)[1] : 1;
    // The modifier parameter m with Alt added when the ESC came first.
    auto held = [alt](int m) { return alt ? 1 + ((m - 1) | 2) : m; };
    constexpr int shifted = 2, controlled = 5, controlShifted = 6;
    auto arrow = [](unsigned char lower) {
        return letterKey(static_cast<unsigned char>(lower - 'a' + 'A'));
    };
    if (final == '~') return withModifier(numberKey(first), held(modifier));
    // rxvt: CSI n ^ is Ctrl, CSI n $ Shift, CSI n @ Ctrl+Shift.
    if (final == '^' || final == '@') {
        if (body.empty()) return unknown;
        return withModifier(numberKey(first), held(final == '^' ? controlled : controlShifted));
    }
    if (final == '$') return withModifier(numberKey(first), held(shifted));
    if (ss3) {
        // rxvt: SS3 a-d are Ctrl+Up, Down, Right, Left.
        if (final >= 'a' && final <= 'd') return withModifier(arrow(final), held(controlled));
        const int m = numbers->size() == 1 && !body.empty() ? first : modifier;  // SS3 5 D
        return withModifier(letterKey(final), held(m));
    }
    if (final == 'Z') return body.empty() && !alt ? shiftTab : unknown;
    // rxvt: CSI a-d are Shift with the arrows.
    if (final >= 'a' && final <= 'd') return withModifier(arrow(final), held(shifted));
    if (numbers->size() == 1 && !body.empty() && first != 1) return unknown;
    return withModifier(letterKey(final), held(modifier));
}

} // namespace

KeyDecoder::KeyDecoder(DecoderSettings settings) : settings_(settings) {}

void KeyDecoder::feed(std::string_view bytes, Millis now) {
    expire(now);
    for (char c : bytes) feedByte(codeOf(c));
    lastByte_ = now;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
    switch (state_) {
    case State::ground: return std::nullopt;
    case State::escape:
    case State::escapeTwice: return lastByte_ + escapeWait;
    default: return lastByte_ + sequenceWait;
    }
}

void KeyDecoder::expire(Millis now) {
    if (auto due = deadline(); due && now >= *due) flush();
}

// A cut-short sequence gives nothing, but ESC alone is the Esc key, and
// ESC [ or ESC O alone is Alt with [ or O (after an Esc when ESC came twice).
//
// The bytes held here are ambiguous only in time: a terminal writes a whole
// sequence at once, so once the wait has run out (or the input has ended)
// no more of it is coming, and what is held must be what a person typed.
// A person can type ESC (Esc), ESC ESC (Esc twice) and ESC [ or ESC O
// (Alt+[ or Alt+O, which terminals send as those bytes), and those become
// their keys. Nothing longer can be typed by hand: a sequence cut short
// after its parameters, a Linux console function key or a mouse report is
// dropped whole, so that none of its bytes reaches the answer line as
// typed characters.
void KeyDecoder::flush() {
    const bool bare = sequence_.empty() && !overflow_;
    const bool introducer = state_ == State::csi || state_ == State::ss3;
    if (state_ == State::escape || state_ == State::escapeTwice || (introducer && bare && alt_))
        emitByte(keys::escape);
    if (state_ == State::escapeTwice) emitByte(keys::escape);
    if (introducer && bare) emit(scanKey(altScanCode(state_ == State::csi ? '[' : 'O')));
    reset();
}

void KeyDecoder::reset() {
    state_ = State::ground;
    sequence_.clear();
    overflow_ = false;
    alt_ = false;
}

KeyText KeyDecoder::takeKey() {
    if (keys_.empty()) return {};
    KeyText key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void KeyDecoder::clear() {
    keys_.clear();
    reset();
    utf8Needed_ = 0;
}

void KeyDecoder::feedByte(unsigned char byte) {
    switch (state_) {
    case State::ground: ground(byte); break;
    case State::escape: afterEscape(byte); break;
    case State::escapeTwice: afterEscapeTwice(byte); break;
    case State::csi:
    case State::linuxFunction:
    case State::ss3: inSequence(byte); break;
    case State::mouse: inMouseReport(byte); break;
    case State::utf8: inUtf8(byte); break;
    }
}

void KeyDecoder::ground(unsigned char byte) {
    if (byte == keys::escape)
        state_ = State::escape;
    else if (settings_.utf8 && byte >= 0x80)
        startUtf8(byte);
    else
        emitByte(byte);
}

void KeyDecoder::emitByte(unsigned char byte) {
    if (byte == 0)
        emit(scanKey(ctrl2));  // Ctrl+@ (Ctrl+Space) sends NUL: no character
    else if (byte == settings_.erase || byte == 127 || byte == keys::backspace)
        emit(charKey(keys::backspace));
    else
        emit(charKey(byte));
}

void KeyDecoder::afterEscape(unsigned char byte) {
    state_ = State::ground;
    if (byte == '[') {
        state_ = State::csi;
    } else if (byte == 'O') {
        state_ = State::ss3;
    } else if (byte == keys::escape) {
        state_ = State::escapeTwice;  // Esc twice, or rxvt's Alt with an arrow: ESC ESC [ D
    } else if (auto alt = altKeyOf(byte, settings_.erase)) {
        emit(scanKey(*alt));
    } else {
        emitByte(keys::escape);  // a control or non-ASCII byte: Esc, then that key
        ground(byte);
    }
}

// A sequence right after ESC ESC is Alt with its key; anything else makes the
// first ESC the Esc key and is read after the second.
void KeyDecoder::afterEscapeTwice(unsigned char byte) {
    if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        alt_ = true;
    } else {
        emitByte(keys::escape);
        afterEscape(byte);
    }
}

void KeyDecoder::inSequence(unsigned char byte) {
    if (state_ == State::csi && byte == '[' && sequence_.empty() && !overflow_) {
        state_ = State::linuxFunction;
    } else if (state_ == State::linuxFunction) {
        if (byte >= 0x40 && byte < 0x7F) {
            const unsigned base = alt_ ? altF1 : f1;
            emit(scanKey(byte >= 'A' && byte <= 'E' ? base + (byte - 'A') : unknown));
            reset();
        } else {
            abandon(byte);
        }
    } else if (byte >= 0x40 && byte < 0x7F) {
        finishSequence(byte);
    } else if (byte == '$' && state_ == State::csi && !sequence_.empty() &&
               sequence_.find_first_not_of("0123456789;") == std::string::npos) {
        finishSequence(byte);  // rxvt's Shift form: digits then $
    } else if (byte >= 0x20 && byte < 0x40) {
        if (sequence_.size() < maxSequence)
            sequence_.push_back(static_cast<char>(byte));
        else
            overflow_ = true;
    } else {
        abandon(byte);
    }
}

void KeyDecoder::finishSequence(unsigned char final) {
    const bool ss3 = state_ == State::ss3;
    if (!ss3 && final == 'M' && sequence_.empty() && !overflow_) {
        // An X10 mouse report (a terminal left with mouse reporting on):
        // button, column and row follow as raw bytes from 32 up.
        state_ = State::mouse;
        mouseBytesLeft_ = 3;
        return;
    }
    if (ss3 && sequence_.empty()) {
        if (auto c = keypadCharacter(final)) {
            emit(alt_ ? scanKey(altKeyOf(*c, settings_.erase).value_or(unknown)) : charKey(*c));
            reset();
            return;
        }
    }
    emit(scanKey(overflow_ ? unknown : sequenceScanCode(sequence_, final, ss3, alt_)));
    reset();
}

// A byte that cannot belong to the sequence ends it unfinished: the
// sequence is dropped and the byte read afresh (a new ESC, Ctrl+C, ...).
void KeyDecoder::abandon(unsigned char byte) {
    reset();
    ground(byte);
}

void KeyDecoder::inMouseReport(unsigned char byte) {
    if (byte < 0x20) {
        abandon(byte);
    } else if (--mouseBytesLeft_ == 0) {
        emit(scanKey(unknown));
        reset();
    }
}

void KeyDecoder::startUtf8(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8Needed_ = 1, utf8Value_ = byte & 0x1Fu, utf8Minimum_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8Needed_ = 2, utf8Value_ = byte & 0x0Fu, utf8Minimum_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8Needed_ = 3, utf8Value_ = byte & 0x07u, utf8Minimum_ = 0x10000;
    } else {
        return;  // a stray continuation byte, or one no UTF-8 text holds
    }
    state_ = State::utf8;
}

void KeyDecoder::inUtf8(unsigned char byte) {
    if ((byte & 0xC0) != 0x80) {  // cut short: read the byte afresh
        state_ = State::ground;
        ground(byte);
        return;
    }
    utf8Value_ = (utf8Value_ << 6) | (byte & 0x3Fu);
    if (--utf8Needed_ > 0) return;
    state_ = State::ground;
    const bool valid = utf8Value_ >= utf8Minimum_ && utf8Value_ <= 0x10FFFF &&
                       !(utf8Value_ >= 0xD800 && utf8Value_ <= 0xDFFF);
    if (!valid) return;  // overlong forms and surrogates are dropped
    // A character the page lacks is ignored, and so is one of the page's
    // pictures for the control codes 1 to 31 (§ is 21, ♥ 3): typing it must
    // not act as Ctrl+U or Ctrl+C.
    if (auto code = unicodeToCp437(utf8Value_); code && *code >= 32) emit(charKey(*code));
}

} // namespace carryon
