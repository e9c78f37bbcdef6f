#include "terminal/key_decoder.hpp"

#include <charconv>
#include <vector>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/pc_keys.hpp"

namespace carryon {
namespace {

using namespace keys::scan;
using pc::altScanCode;
using pc::KeyCodes;
using pc::withModifier;

// ----- The one table of every terminal's key forms -------------------------
//
// Keys named by a final letter: CSI X, CSI 1;m X, SS3 X, SS3 m X.
//   xterm normal mode:      CSI A-D arrows, CSI H/F Home/End
//   xterm application mode: SS3 A-D, SS3 H/F; F1-F4 are SS3 P-S everywhere
//   modified (xterm, tmux): CSI 1;5D is Ctrl+Left, CSI 1;3A Alt+Up, ...
//   modified (konsole):     SS3 2 P is Shift+F1, SS3 5 C Ctrl+Right
constexpr KeyCodes letterKey(unsigned char final) {
    switch (final) {
    case 'A': return pc::up;
    case 'B': return pc::down;
    case 'C': return pc::right;
    case 'D': return pc::left;
    case 'H': return pc::home;
    case 'F': return pc::end;
    case 'E': return pc::keypad5;  // the keypad's centre
    case 'P': return pc::function(1);
    case 'Q': return pc::function(2);
    case 'R': return pc::function(3);
    case 'S': return pc::function(4);
    default: return pc::noKey;
    }
}

// Keys named by a number: CSI n ~ and CSI n;m ~ (and rxvt's CSI n ^ $ @).
//   1/4 Home/End (tmux, screen, the Linux console), 7/8 Home/End (rxvt),
//   2 Insert, 3 Delete, 5 Page Up, 6 Page Down,
//   11-15 F1-F5 (rxvt; xterm has 15 for F5, kitty 13 for F3), 17-21 F6-F10,
//   23 F11, 24 F12; 25 26 28 29 31-34 F13-F20, which rxvt and the Linux
//   console send for Shift with F3 to F10 (xterm's VT220 keyboard too).
constexpr KeyCodes numberKey(int number) {
    switch (number) {
    case 1: case 7: return pc::home;
    case 4: case 8: return pc::end;
    case 2: return pc::insert;
    case 3: return pc::del;
    case 5: return pc::pageUp;
    case 6: return pc::pageDown;
    case 11: case 12: case 13: case 14: case 15:
        return pc::function(static_cast<unsigned>(number - 10));
    case 17: case 18: case 19: case 20: case 21:
        return pc::function(static_cast<unsigned>(number - 11));
    case 23: return pc::function(11);
    case 24: return pc::function(12);
    case 25: case 26: return pc::shiftedFunction(static_cast<unsigned>(number - 22));
    case 28: case 29: return pc::shiftedFunction(static_cast<unsigned>(number - 23));
    case 31: case 32: case 33: case 34:
        return pc::shiftedFunction(static_cast<unsigned>(number - 24));
    default: return pc::noKey;
    }
}

// st in its normal keypad mode sends editing commands for some keys; each
// gives the code the PC gives the key (Shift+Insert is Insert, and so on).
// Bare CSI M is Ctrl+Delete there when no mouse report follows.
struct StKey {
    std::string_view body;
    unsigned char final;
    unsigned code;
};
constexpr StKey stKeys[] = {
    {"4", 'h', insert},     // Insert
    {"4", 'l', insert},     // Shift+Insert
    {"", 'L', ctrlInsert},  // Ctrl+Insert
    {"", 'P', del},         // Delete
    {"2", 'K', del},        // Shift+Delete
    {"", 'M', ctrlDelete},  // Ctrl+Delete
    {"", 'J', ctrlEnd},     // Ctrl+End
    {"", 'K', end},         // Shift+End
    {"2", 'J', home},       // Shift+Home
};

std::optional<unsigned> stKey(std::string_view body, unsigned char final) {
    for (const StKey& key : stKeys)
        if (key.body == body && key.final == final) return key.code;
    return std::nullopt;
}

// Where the erase character or the described Backspace is 8, the key sends
// 8 (the Linux console set so, old terminals, a stty erase ^H): 8 is then
// Backspace, and ESC 8 Alt+Backspace, whatever else could send it.
bool backspaceMayBe8(const DecoderSettings& settings) {
    return settings.erase == keys::backspace || settings.backspace == keys::backspace;
}

// Alt with a key that sends one byte, as ESC and that byte: the control
// codes are Ctrl+Alt with a letter or sign, which the PC has no code for.
// Nothing for the bytes that are no key of their own (non-ASCII). ESC 8 is
// Alt+Backspace only where Backspace may send 8; where it sends 127 (st,
// rxvt, kitty, alacritty and most others), 8 is only Ctrl+H and ESC 8
// Ctrl+Alt+H.
std::optional<unsigned> altKeyOf(unsigned char byte, const DecoderSettings& settings) {
    if (byte >= 0x20 && byte < 0x7F) return altScanCode(byte);
    if (byte == keys::ctrlJ && settings.lineFeedIsEnter) return altEnter;
    if (byte == keys::backspace) return backspaceMayBe8(settings) ? altBackspace : unknown;
    if (byte == 127 || byte == settings.erase) return altBackspace;
    if (byte == keys::enter) return altEnter;
    if (byte == keys::tab) return altTab;
    if (byte < 0x20) return unknown;
    return std::nullopt;
}

// The introducers of the strings that run up to ST.
bool isStringIntroducer(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// The numeric keypad in its application mode sends SS3 and a letter: the
// VT100's codes, SS3 p to SS3 y for 0 to 9, SS3 n for the period, SS3 M
// for Enter, SS3 j k l m o X for * + , - / =. Only st and rxvt send the
// codes of the digits and the period, and which keys they are depends on
// the keypad's mode (see terminal_setup.hpp):
//   - in the application mode (the game's inside tmux and GNU screen) they
//     send them for Num Lock off, and the digits for Num Lock on: they are
//     the cursor and editing keys (numLockOffKey). A terminal that sent
//     them for Num Lock on too (st with its own numlock mode turned off)
//     would have its digits read so there;
//   - in the normal mode rxvt sends them for Shift with a keypad key, which
//     on the PC types the digit or period with Num Lock off; a terminal
//     that ignored DECKPNM sends them for both: they are the digits, as
//     the VT100 has them.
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

// The keypad's key for the code of a digit or the period with Num Lock off.
std::optional<KeyCodes> numLockOffKey(unsigned char final) {
    static constexpr KeyCodes digits[] = {pc::insert, pc::end,     pc::down,  pc::pageDown,
                                          pc::left,   pc::keypad5, pc::right, pc::home,
                                          pc::up,     pc::pageUp};
    if (final >= 'p' && final <= 'y') return digits[final - 'p'];
    if (final == 'n') return pc::del;
    return std::nullopt;
}

// A CSI sequence's parameters: up to three fields split by ';', each of up
// to three numbers split by ':' (the kitty protocol's alternate keys and
// event types). An empty number is 1, the default. Nothing when the
// parameters are anything else (a private marker, say).
using Field = std::vector<int>;
std::optional<std::vector<Field>> parameters(std::string_view text) {
    std::vector<Field> fields(1);
    while (true) {
        const auto end = text.find_first_of(";:");
        const std::string_view number = text.substr(0, end);
        int value = 1;
        if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        if (!number.empty()) {
            auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (error != std::errc{} || last != number.data() + number.size()) return std::nullopt;
        }
        fields.back().push_back(value);
        if (fields.back().size() > 3) return std::nullopt;
        if (end == std::string_view::npos) return fields;
        if (text[end] == ';') {
            fields.emplace_back();
            if (fields.size() > 3) return std::nullopt;
        }
        text.remove_prefix(end + 1);
    }
}

// ----- Keys reported by their character -----------------------------------
//
// Terminals asked for it report keys by their character and the modifier
// parameter m (pc::shiftAltCtrl):
//   xterm's modifyOtherKeys, tmux's extended keys: CSI 27 ; m ; code ~
//   the kitty keyboard protocol:                    CSI code ; m u
// Each gives what the PC gives the key: Ctrl with a letter its control
// code, Ctrl+Enter 10, Ctrl+6 30, Ctrl+Minus 31, Ctrl+Backspace 127, Alt
// with a key its Alt scan code; the unknown key where the PC has none.

// Ctrl with a character (Shift may be held as well).
KeyText controlKey(char32_t c) {
    if (c >= 'a' && c <= 'z') return charKey(static_cast<unsigned>(c - 'a' + 1));
    switch (c) {
    case '@': case '2': case ' ': return scanKey(ctrl2);  // NUL, as the byte is
    case '^': case '6': return charKey(keys::ctrl6);
    case '-': return charKey(keys::ctrlMinus);
    default: break;
    }
    if (c > '@' && c <= '_') return charKey(static_cast<unsigned>(c - '@'));  // A-Z [ \ ] _
    return scanKey(unknown);
}

// The keys that have codes of their own, with each modifier.
std::optional<KeyText> specialKey(char32_t c, bool shift, bool alt, bool ctrl) {
    struct Special {
        char32_t code;
        KeyText plain, shifted, controlled, alted;
    };
    static const Special specials[] = {
        {keys::enter, charKey(keys::enter), charKey(keys::enter), charKey(keys::ctrlJ),
         scanKey(altEnter)},
        {keys::tab, charKey(keys::tab), scanKey(shiftTab), scanKey(ctrlTab), scanKey(altTab)},
        {127, charKey(keys::backspace), charKey(keys::backspace), charKey(127),
         scanKey(altBackspace)},
        {keys::backspace, charKey(keys::backspace), charKey(keys::backspace), charKey(127),
         scanKey(altBackspace)},
        {keys::escape, charKey(keys::escape), charKey(keys::escape), charKey(keys::escape),
         scanKey(altEscape)},
    };
    for (const Special& key : specials) {
        if (key.code != c) continue;
        if (ctrl) return key.controlled;
        if (alt) return key.alted;
        return shift ? key.shifted : key.plain;
    }
    return std::nullopt;
}

// kitty reports the numeric keypad's keys by codes of its own: from 57399
// the characters, from 57417 (Num Lock off) the cursor keys.
constexpr char32_t keypadFirst = 57399, keypadCursorFirst = 57417;

std::optional<char32_t> keypadCode(char32_t c) {
    static constexpr std::string_view typed = "0123456789./*-+\r=";
    if (c < keypadFirst || c >= keypadFirst + typed.size()) return std::nullopt;
    return static_cast<unsigned char>(typed[c - keypadFirst]);
}

std::optional<KeyCodes> keypadCursorKey(char32_t c) {
    static constexpr KeyCodes cursorKeys[] = {
        pc::left, pc::right,  pc::up,   pc::down, pc::pageUp,  pc::pageDown,
        pc::home, pc::end,    pc::insert, pc::del, pc::keypad5,
    };
    if (c < keypadCursorFirst || c >= keypadCursorFirst + std::size(cursorKeys)) return std::nullopt;
    return cursorKeys[c - keypadCursorFirst];
}

// Ctrl, Alt and Shift as pc::shiftAltCtrl's bits.
KeyText reportedKey(int code, unsigned bits) {
    if (code < 0 || code > 0x10FFFF) return scanKey(unknown);
    const bool shift = bits & pc::shiftBit, alt = bits & pc::altBit, ctrl = bits & pc::ctrlBit;
    auto c = static_cast<char32_t>(code);
    if (auto key = keypadCursorKey(c)) return scanKey(withModifier(*key, static_cast<int>(1 + bits)));
    if (auto typed = keypadCode(c)) c = *typed;
    if (auto special = specialKey(c, shift, alt, ctrl)) return *special;
    if (c < 0x20 || c == 0x7F || (alt && ctrl)) return scanKey(unknown);
    if (ctrl) return controlKey(c);
    if (alt) return scanKey(c < 0x7F ? altScanCode(static_cast<unsigned char>(c)) : unknown);
    if (shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    if (auto page = unicodeToCp437(c); page && *page >= 32) return charKey(*page);
    return scanKey(unknown);
}

// The key of a whole CSI (or, with ss3, SS3) sequence; with alt, an ESC
// came before it (rxvt's Alt with a key that sends a sequence).
struct Sequence {
    std::string_view body;
    unsigned char final;
    bool ss3, alt, kittyKeyboard;
};

// The modifier parameter m with Alt added when the ESC came first.
int held(const Sequence& s, int m) { return s.alt ? 1 + ((m - 1) | 2) : m; }

// The kitty protocol's event types, the second number of the modifier
// field (CSI 97;1:3u): a key pressed, repeated (typematic, as the PC
// repeats a key held down), let go.
enum class Event { press, release, malformed };

Event eventOf(const Field& modifier) {
    const int type = modifier.size() >= 2 ? modifier[1] : 1;
    if (modifier.size() > 2 || type < 1 || type > 3) return Event::malformed;
    return type == 3 ? Event::release : Event::press;
}

// The keys named by a number or a letter; `first` is the sequence's first
// number and `modifier` the modifier parameter m, both 1 when absent.
unsigned sequenceScanCode(const Sequence& s, int first, int modifier, std::size_t fields) {
    constexpr int shifted = 2, controlled = 5, controlShifted = 6;
    auto arrow = [](unsigned char lower) {
        return letterKey(static_cast<unsigned char>(lower - 'a' + 'A'));
    };
    if (s.final == '~') return withModifier(numberKey(first), held(s, modifier));
    // rxvt: CSI n ^ is Ctrl, CSI n $ Shift, CSI n @ Ctrl+Shift.
    if (s.final == '^' || s.final == '@') {
        if (s.body.empty()) return unknown;
        return withModifier(numberKey(first), held(s, s.final == '^' ? controlled : controlShifted));
    }
    if (s.final == '$') return withModifier(numberKey(first), held(s, shifted));
    if (s.ss3) {
        // rxvt: SS3 a-d are Ctrl+Up, Down, Right, Left.
        if (s.final >= 'a' && s.final <= 'd') return withModifier(arrow(s.final), held(s, controlled));
        return withModifier(letterKey(s.final), held(s, modifier));
    }
    if (s.final == 'Z') return s.body.empty() && !s.alt ? shiftTab : unknown;
    // The kitty protocol's F1 is a bare CSI P too.
    const bool kittyF1 = s.kittyKeyboard && s.final == 'P';
    if (auto st = stKey(s.body, s.final); st && !kittyF1) return s.alt ? unknown : *st;
    // rxvt: CSI a-d are Shift with the arrows.
    if (s.final >= 'a' && s.final <= 'd') return withModifier(arrow(s.final), held(s, shifted));
    if (fields == 1 && !s.body.empty() && first != 1) return unknown;
    return withModifier(letterKey(s.final), held(s, modifier));
}

// The keypad's Enter with Shift, Alt or Ctrl (SS3 m M: xterm's and tmux's
// application keypad) is the main Enter's key with them: Ctrl+Enter is
// Ctrl+J's 10 on the PC, Alt+Enter its own scan code.
KeyText modifiedEnter(unsigned bits) {
    const bool alt = bits & pc::altBit, ctrl = bits & pc::ctrlBit;
    if (alt && ctrl) return scanKey(unknown);
    if (ctrl) return charKey(keys::ctrlJ);
    if (alt) return scanKey(keys::scan::altEnter);
    return charKey(keys::enter);
}

// The key of a sequence, or nothing for a key let go.
std::optional<KeyText> sequenceKey(const Sequence& s) {
    const auto fields = parameters(s.body);
    if (!fields) return scanKey(unknown);
    const Field& first = fields->front();
    // CSI code ; m u (the kitty protocol, tmux) and CSI 27 ; m ; code ~
    // (modifyOtherKeys): keys reported by their character.
    const bool reported = s.final == 'u' && !s.ss3 && !s.body.empty() && fields->size() <= 2;
    const bool other = s.final == '~' && fields->size() == 3 && first == Field{27} &&
                       (*fields)[2].size() == 1;
    if ((fields->size() == 3 && !other) || (first.size() > 1 && !reported)) return scanKey(unknown);
    // The modifier's field; konsole's SS3 5 D has only the modifier.
    static const Field none{1};
    const bool modifierOnly = s.ss3 && fields->size() == 1 && !s.body.empty();
    const Field& modifier = fields->size() >= 2 ? (*fields)[1] : modifierOnly ? first : none;
    const Event event = eventOf(modifier);
    const auto bits = pc::shiftAltCtrl(held(s, modifier.front()));
    if (event == Event::malformed || !bits) return scanKey(unknown);
    if (event == Event::release) return std::nullopt;
    if (reported) return reportedKey(first.front(), *bits);
    if (other) return reportedKey((*fields)[2].front(), *bits);
    if (s.final == 'u') return scanKey(unknown);
    if (modifierOnly && s.final == 'M') return modifiedEnter(*bits);
    return scanKey(sequenceScanCode(s, modifierOnly ? 1 : first.front(),
                                    static_cast<int>(1 + *bits), fields->size()));
}

// A DECRQSS answer for the cursor style is "1$r" (or "0$r": terminals
// disagree on which means valid), the DECSCUSR parameter, then " q". Only
// a style the game knows, 0 to 6, is taken: it is written back at the end.
std::optional<int> cursorStyleAnswer(std::string_view content) {
    if (content.size() < 3 || (content[0] != '0' && content[0] != '1') ||
        content.substr(1, 2) != "$r")
        return std::nullopt;
    content.remove_prefix(3);
    if (content.size() < 2 || content.substr(content.size() - 2) != " q") return std::nullopt;
    content.remove_suffix(2);
    if (content.empty()) return 0;
    if (content.size() != 1 || content[0] < '0' || content[0] > '9') return std::nullopt;
    const int style = content[0] - '0';
    if (!knownCursorStyle(style)) return std::nullopt;
    return style;
}

} // namespace

KeyDecoder::KeyDecoder(DecoderSettings settings) : settings_(std::move(settings)) {}

void KeyDecoder::feed(std::string_view bytes, Millis now) {
    expire(now);
    while (!bytes.empty()) {
        const unsigned char byte = codeOf(bytes.front());
        bytes.remove_prefix(1);
        rest_ = bytes;
        feedByte(byte);
    }
    rest_ = {};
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
// ESC [ or ESC O alone is Alt with [ or O (after an Esc when ESC came twice);
// so is a string introducer alone (Alt+P, Alt+X, Alt+], ...).
//
// The bytes held here are ambiguous only in time: a terminal writes a whole
// sequence at once, so once the wait has run out (or the input has ended)
// no more of it is coming, and what is held must be what a person typed.
// A person can type ESC (Esc), ESC ESC (Esc twice), ESC [ or ESC O and the
// string introducers (Alt with [, O, P, X, ], which terminals send as those
// bytes), and those become their keys. Nothing longer can be typed by hand:
// a sequence or string cut short after its first byte, or a Linux console
// function key, is dropped whole, so that none of its bytes reaches the
// answer line as typed characters.
void KeyDecoder::flush() {
    const bool bare = sequence_.empty() && !overflow_;
    const bool introducer = state_ == State::csi || state_ == State::ss3;
    if (state_ == State::escape || state_ == State::escapeTwice || (introducer && bare && alt_))
        emitByte(keys::escape);
    if (state_ == State::escapeTwice) emitByte(keys::escape);
    if (introducer && bare) emit(scanKey(altScanCode(state_ == State::csi ? '[' : 'O')));
    if (state_ == State::string && stringLength_ == 0) emit(scanKey(altScanCode(stringIntroducer_)));
    reset();
}

void KeyDecoder::reset() {
    state_ = State::ground;
    sequence_.clear();
    raw_.clear();
    overflow_ = false;
    alt_ = false;
    stringLength_ = 0;
    stringUtf8Left_ = 0;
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
}

void KeyDecoder::feedByte(unsigned char byte) {
    if (state_ != State::ground && state_ != State::utf8 && raw_.size() <= maxSequence)
        raw_.push_back(static_cast<char>(byte));
    switch (state_) {
    case State::ground: ground(byte); break;
    case State::escape: afterEscape(byte); break;
    case State::escapeTwice: afterEscapeTwice(byte); break;
    case State::csi:
    case State::linuxFunction:
    case State::ss3: inSequence(byte); break;
    case State::mouse: inMouseReport(byte); break;
    case State::utf8: inUtf8(byte); break;
    case State::string: inString(byte); break;
    case State::stringEscape: afterStringEscape(byte); break;
    }
}

void KeyDecoder::ground(unsigned char byte) {
    if (byte == keys::escape) {
        state_ = State::escape;
        raw_.assign(1, static_cast<char>(byte));
    } else if (settings_.utf8 && byte >= 0x80) {
        startUtf8(byte);
    } else {
        emitByte(byte);
    }
}

void KeyDecoder::emitByte(unsigned char byte) {
    if (byte == 0)
        emit(scanKey(ctrl2));  // Ctrl+@ (Ctrl+Space) sends NUL: no character
    else if (byte == keys::backspace && bsIsCtrlBackspace())
        emit(charKey(127));
    else if (byte == settings_.erase || byte == 127 || byte == keys::backspace)
        emit(charKey(keys::backspace));
    else if (byte == keys::ctrlJ && settings_.lineFeedIsEnter)
        emit(charKey(keys::enter));
    else
        emit(charKey(byte));
}

// xterm with modifyOtherKeys sends Ctrl+H as CSI 27;5;104~ and Ctrl+Backspace
// as a bare 8. Terminals that were asked but ignore the request (konsole,
// VTE, tmux, which sends Ctrl+Backspace as CSI 127;5u) send Ctrl+H as 8, so
// it is taken as Ctrl+Backspace only once the terminal has said that the
// mode is on.
bool KeyDecoder::bsIsCtrlBackspace() const {
    return settings_.modifyOtherKeys && replies_.modifyOtherKeys.value_or(0) >= 2 &&
           !backspaceMayBe8(settings_);
}

KeyText KeyDecoder::escapeKey(KeyText builtIn) const {
    for (const DescribedKey& described : settings_.describedKeys)
        if (described.bytes == raw_) return described.key;
    return builtIn;
}

void KeyDecoder::afterEscape(unsigned char byte) {
    state_ = State::ground;
    if (byte == '[') {
        state_ = State::csi;
    } else if (byte == 'O') {
        state_ = State::ss3;
    } else if (isStringIntroducer(byte)) {
        state_ = State::string;
        stringIntroducer_ = byte;
    } else if (byte == keys::escape) {
        state_ = State::escapeTwice;  // Esc twice, or rxvt's Alt with an arrow: ESC ESC [ D
    } else if (auto alt = altKeyOf(byte, settings_)) {
        emit(escapeKey(scanKey(*alt)));
        reset();
    } else {
        emitByte(keys::escape);  // a non-ASCII byte: Esc, then that key
        reset();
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
        raw_.erase(0, 1);
        afterEscape(byte);
    }
}

namespace {

// CAN and SUB end a sequence or string unfinished: nothing of it is a key,
// and neither are they.
bool cancels(unsigned char byte) { return byte == 0x18 || byte == 0x1A; }

// How many continuation bytes follow a UTF-8 lead byte: 1 to 3, or 0 for a
// byte that leads no character (ASCII, a continuation byte, an overlong or
// out-of-range lead).
int utf8Continuations(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

} // namespace

void KeyDecoder::inSequence(unsigned char byte) {
    if (cancels(byte)) {
        reset();
    } else if (state_ == State::csi && byte == '[' && sequence_.empty() && !overflow_) {
        state_ = State::linuxFunction;
    } else if (state_ == State::linuxFunction) {
        if (byte >= 0x40 && byte < 0x7F) {
            const unsigned base = alt_ ? altF1 : f1;
            emit(escapeKey(scanKey(byte >= 'A' && byte <= 'E' ? base + (byte - 'A') : unknown)));
            reset();
        } else {
            abandon(byte);
        }
    } else if (byte >= 0x40 && byte < 0x7F) {  // NOLINT(bugprone-branch-clone): rxvt's form next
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

// An X10 mouse report is CSI M and three characters from 32 up, written at
// once by the terminal: bytes, or with UTF-8 coordinates (mode 1005) a
// two-byte UTF-8 character for each value past 95. The length of the three
// at the start of the rest of the read, or 0 where they are not all there:
// a bare CSI M whose three are not in the same read is a key (st's
// Ctrl+Delete), so the keys typed after it are never eaten.
std::size_t KeyDecoder::mouseReportLength() const {
    if (state_ != State::csi || !sequence_.empty() || overflow_) return 0;
    std::size_t length = 0;
    for (int i = 0; i < 3; ++i) {
        if (length >= rest_.size() || codeOf(rest_[length]) < 0x20) return 0;
        const unsigned char lead = codeOf(rest_[length]);
        const bool twoBytes = settings_.utf8 && utf8Continuations(lead) == 1 &&
                              length + 1 < rest_.size() &&
                              (codeOf(rest_[length + 1]) & 0xC0) == 0x80;
        length += twoBytes ? 2 : 1;
    }
    return length;
}

// The mouse reports that are sequences of their own: SGR (CSI < b;x;y M or
// m) and urxvt's (CSI b;x;y M). No key has either form.
bool KeyDecoder::isMouseReport(unsigned char final) const {
    if (state_ != State::csi || overflow_ || (final != 'M' && final != 'm')) return false;
    const std::string_view body = sequence_;
    const bool sgr = body.starts_with('<');
    const auto fields = parameters(sgr ? body.substr(1) : body);
    return fields && fields->size() == 3 && (sgr || final == 'M');
}

bool KeyDecoder::answersOwed() const {
    return settings_.queried && !replies_.deviceAttributes;
}

// The answers to the queries sent at start; never keys. Each is kept only
// in its exact form and while it is owed: an answer that comes unasked, or
// after the device attributes (which the terminal sends last), or a second
// time, is swallowed and changes nothing.
bool KeyDecoder::isReply(unsigned char final) {
    if (state_ != State::csi || overflow_ || sequence_.empty()) return false;
    const char marker = sequence_.front();
    const std::string_view body = std::string_view(sequence_).substr(1);
    const bool plain = !body.empty() && body.find_first_not_of("0123456789;") == std::string::npos;
    if (final == 'c' && (marker == '?' || marker == '>')) {  // device attributes
        if (marker == '?' && plain && answersOwed()) replies_.deviceAttributes = true;
        return true;
    }
    if (final == 'm' && marker == '>') {  // the modifyOtherKeys level: > 4 ; n
        const bool owed = settings_.modifyOtherKeys && !replies_.deviceAttributes &&
                          !replies_.modifyOtherKeys;
        const auto numbers = parameters(body);
        if (owed && plain && numbers && numbers->size() == 2 && (*numbers)[0][0] == 4 &&
            (*numbers)[1][0] <= 3)
            replies_.modifyOtherKeys = (*numbers)[1][0];
        return true;
    }
    return final == 'u' && marker == '?';  // the kitty protocol's flags
}

void KeyDecoder::finishSequence(unsigned char final) {
    const bool ss3 = state_ == State::ss3;
    if (final == 'M') {
        if (const std::size_t length = mouseReportLength()) {
            state_ = State::mouse;
            mouseBytesLeft_ = length;
            return;
        }
    }
    // An answer or a report right after an ESC of its own: that was Esc.
    if (isReply(final) || isMouseReport(final)) {
        if (alt_) emitByte(keys::escape);
        reset();
        return;
    }
    std::optional<KeyText> key = scanKey(unknown);
    const bool keypad = ss3 && sequence_.empty();
    const auto typed = keypad ? keypadCharacter(final) : std::nullopt;
    const auto cursor = keypad && settings_.applicationKeypad ? numLockOffKey(final) : std::nullopt;
    if (cursor) {
        key = scanKey(withModifier(*cursor, alt_ ? 3 : 1));
    } else if (typed) {
        key = alt_ ? scanKey(altKeyOf(*typed, settings_).value_or(unknown)) : charKey(*typed);
    } else if (!overflow_) {
        key = sequenceKey({sequence_, final, ss3, alt_, settings_.kittyKeyboard});
    }
    if (key) emit(escapeKey(std::move(*key)));
    reset();
}

// A byte that cannot belong to the sequence ends it unfinished: the
// sequence is dropped and the byte read afresh (a new ESC, Ctrl+C, ...).
void KeyDecoder::abandon(unsigned char byte) {
    reset();
    ground(byte);
}

// A mouse report gives no key: the PC's text screen has no mouse.
void KeyDecoder::inMouseReport(unsigned char) {
    if (--mouseBytesLeft_ == 0) reset();
}

// Control bytes are part of a string (DCS strings carry them), and so is
// BEL but in OSC; the wait ends a string whose bytes stop.
void KeyDecoder::inString(unsigned char byte) {
    if (byte == keys::escape) {
        state_ = State::stringEscape;
    } else if (cancels(byte)) {
        reset();
    } else if ((byte == keys::ctrlG && stringIntroducer_ == ']') || endsString(byte)) {
        finishString();
    } else {
        ++stringLength_;
        if (sequence_.size() < maxSequence) sequence_.push_back(static_cast<char>(byte));
    }
}

// C1 ST, 0x9C, ends a string where it is that control and not part of a
// character. Without UTF-8 it always is. In UTF-8 the byte is a
// continuation byte: inside a character (a title's "Ŝ" is C5 9C) it is
// text, as xterm has it; where no character is open it can be nothing but
// the control; and the character U+009C (C2 9C) is the control itself, as
// a terminal sending 8-bit controls writes it in UTF-8.
bool KeyDecoder::endsString(unsigned char byte) {
    constexpr unsigned char st = 0x9C;
    if (!settings_.utf8) return byte == st;
    if ((byte & 0xC0) == 0x80 && stringUtf8Left_ > 0) {
        const bool control = stringLead_ == 0xC2 && byte == st;
        --stringUtf8Left_;
        return control;
    }
    stringUtf8Left_ = utf8Continuations(byte);
    stringLead_ = byte;
    return byte == st;
}

// ESC inside a string: with \ it ends the string; CAN or SUB end it
// unfinished; any other byte leaves the string unfinished (dropped) and the
// ESC begins the next key.
void KeyDecoder::afterStringEscape(unsigned char byte) {
    if (byte == '\\') {
        finishString();
        return;
    }
    reset();
    if (cancels(byte)) return;
    state_ = State::escape;
    raw_.assign(1, static_cast<char>(keys::escape));
    raw_.push_back(static_cast<char>(byte));
    afterEscape(byte);
}

void KeyDecoder::finishString() {
    const bool owed = answersOwed() && !styleAnswered_;
    if (stringIntroducer_ == 'P' && owed && stringLength_ <= maxSequence) {
        if (sequence_.find("$r") == 1) styleAnswered_ = true;
        if (auto style = cursorStyleAnswer(sequence_)) replies_.cursorStyle = style;
    }
    reset();
}

void KeyDecoder::startUtf8(unsigned char byte) {
    // The lead's own bits and the least value of a character that long.
    static constexpr unsigned leadBits[] = {0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    const int continuations = utf8Continuations(byte);
    if (continuations == 0) return;  // a stray continuation byte, or one no UTF-8 text holds
    utf8Needed_ = continuations;
    utf8Value_ = byte & leadBits[continuations];
    utf8Minimum_ = minimum[continuations];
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
