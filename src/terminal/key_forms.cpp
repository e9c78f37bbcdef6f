#include "terminal/key_forms.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/pc_keys.hpp"
#include "terminal/control_parameters.hpp"

namespace carryon {
namespace {

using namespace keys::scan;
using pc::KeyCodes;
using pc::withModifier;

// ----- The one table of every terminal's key forms -------------------------

enum class Introducer : std::uint8_t { csi, ss3, either };

// What may stand before the final byte.
enum class Before : std::uint8_t {
    modifier,  // nothing, 1, or 1;m (CSI 1;5D); for SS3 also m alone (konsole's SS3 5C)
    number,    // the key's number, and ;m if any (CSI 3~, CSI 3;5~); rxvt's finals below
    text,      // exactly the row's text, and no modifier (st's CSI 4h)
    anything,  // any parameters, which change nothing (rxvt's CSI a)
};

// How the modifiers come: from m, or fixed by the form; Alt is added where
// an ESC came before the sequence.
enum class Held : std::uint8_t { parameter, none, shift, ctrl };

// The mode of the terminal a form needs, where it is not always that key.
enum class Needs : std::uint8_t {
    always,
    noKittyKeyboard,
    puttyCursorKeys,  // PuTTY, with the cursor keys in their application mode
    puttyNormalKeys,  // PuTTY, with them in their normal mode
};

// What a sequence's key may depend on besides its bytes.
struct Modes {
    const DecoderSettings& settings;
    bool otherModeArrows;
};

struct KeyForm {
    Introducer introducer = Introducer::csi;
    unsigned char final = 0;
    Before before = Before::modifier;
    int number = 0;           // Before::number
    std::string_view text{};  // Before::text
    KeyCodes key = pc::noKey;
    Held held = Held::parameter;
    Needs needs = Needs::always;
};

// CSI X, CSI 1;m X, SS3 X, SS3 m X.
constexpr KeyForm letter(unsigned char final, KeyCodes key) {
    return {.introducer = Introducer::either, .final = final, .key = key};
}

// CSI n ~ and CSI n;m ~.
constexpr KeyForm numbered(int number, KeyCodes key) {
    return {.introducer = Introducer::either,
        .final = '~',
        .before = Before::number,
        .number = number,
        .key = key};
}

// One exact sequence with no modifier but Alt; a key the PC has no Alt
// code for gives the unknown key with it.
constexpr KeyForm exactly(
    std::string_view text, unsigned char final, unsigned code, Needs needs = Needs::always) {
    return {.final = final,
        .before = Before::text,
        .text = text,
        .key = {code, code, code, unknown},
        .held = Held::none,
        .needs = needs};
}

// PuTTY's Ctrl with an arrow, sent as the arrow of the other cursor-key mode.
constexpr KeyForm puttyArrow(Introducer introducer, unsigned char final, KeyCodes key) {
    return {.introducer = introducer,
        .final = final,
        .before = Before::text,
        .key = key,
        .held = Held::ctrl,
        .needs = introducer == Introducer::csi ? Needs::puttyCursorKeys : Needs::puttyNormalKeys};
}

// A form whose final byte says what is held, whatever its parameters.
constexpr KeyForm heldBy(Introducer introducer, unsigned char final, KeyCodes key, Held held) {
    return {.introducer = introducer, .final = final, .before = Before::anything, .key = key, .held = held};
}

// The rows, first match first. Seen from xterm, VTE, konsole, kitty, st,
// rxvt, alacritty, PuTTY, tmux, GNU screen and the Linux console (the
// recorded table in tests/data holds what most of them send):
// clang-format off
constexpr KeyForm keyForms[] = {
    // st in its normal keypad mode sends editing commands for some keys;
    // each gives the code the PC gives the key (Shift+Insert is Insert, and
    // so on). Bare CSI M is Ctrl+Delete there when no mouse report follows.
    // The kitty protocol's F1 is a bare CSI P too.
    exactly("4", 'h', insert), exactly("4", 'l', insert), exactly("", 'L', ctrlInsert),
    exactly("", 'P', del, Needs::noKittyKeyboard), exactly("2", 'K', del),
    exactly("", 'M', ctrlDelete), exactly("", 'J', ctrlEnd), exactly("", 'K', end),
    exactly("2", 'J', home),
    // Shift+Tab.
    exactly("", 'Z', shiftTab),
    // rxvt: SS3 a-d are Ctrl with Up, Down, Right, Left; CSI a-d Shift with them.
    heldBy(Introducer::ss3, 'a', pc::up, Held::ctrl),
    heldBy(Introducer::ss3, 'b', pc::down, Held::ctrl),
    heldBy(Introducer::ss3, 'c', pc::right, Held::ctrl),
    heldBy(Introducer::ss3, 'd', pc::left, Held::ctrl),
    heldBy(Introducer::csi, 'a', pc::up, Held::shift),
    heldBy(Introducer::csi, 'b', pc::down, Held::shift),
    heldBy(Introducer::csi, 'c', pc::right, Held::shift),
    heldBy(Introducer::csi, 'd', pc::left, Held::shift),
    // PuTTY (and pterm) send the arrows in the form of the cursor keys' mode
    // in force, and Ctrl (or Ctrl+Shift) with them in the other mode's form:
    // with DECCKM set, Left is SS3 D and Ctrl+Left CSI D; in the normal mode
    // the other way round.
    puttyArrow(Introducer::csi, 'A', pc::up), puttyArrow(Introducer::csi, 'B', pc::down),
    puttyArrow(Introducer::csi, 'C', pc::right), puttyArrow(Introducer::csi, 'D', pc::left),
    puttyArrow(Introducer::ss3, 'A', pc::up), puttyArrow(Introducer::ss3, 'B', pc::down),
    puttyArrow(Introducer::ss3, 'C', pc::right), puttyArrow(Introducer::ss3, 'D', pc::left),
    // Keys named by a final letter. The cursor keys' normal mode sends CSI,
    // their application mode SS3; F1-F4 are SS3 P-S everywhere; modified:
    // CSI 1;5D is Ctrl+Left (xterm, tmux), SS3 5C Ctrl+Right (konsole).
    letter('A', pc::up), letter('B', pc::down), letter('C', pc::right), letter('D', pc::left),
    letter('H', pc::home), letter('F', pc::end),
    letter('E', pc::keypad5),  // the keypad's centre
    letter('P', pc::function(1)), letter('Q', pc::function(2)), letter('R', pc::function(3)),
    letter('S', pc::function(4)),
    // Keys named by a number: 1/4 Home/End (tmux, screen, the Linux
    // console), 7/8 Home/End (rxvt), 11-15 F1-F5 (rxvt; xterm has 15 for F5,
    // kitty 13 for F3), 17-21 F6-F10, 23 F11, 24 F12; 25 26 28 29 31-34
    // F13-F20, which rxvt and the Linux console send for Shift with F3 to
    // F10 (xterm's VT220 keyboard too).
    numbered(1, pc::home), numbered(7, pc::home), numbered(4, pc::end), numbered(8, pc::end),
    numbered(2, pc::insert), numbered(3, pc::del), numbered(5, pc::pageUp),
    numbered(6, pc::pageDown),
    numbered(11, pc::function(1)), numbered(12, pc::function(2)), numbered(13, pc::function(3)),
    numbered(14, pc::function(4)), numbered(15, pc::function(5)), numbered(17, pc::function(6)),
    numbered(18, pc::function(7)), numbered(19, pc::function(8)), numbered(20, pc::function(9)),
    numbered(21, pc::function(10)), numbered(23, pc::function(11)),
    numbered(24, pc::function(12)),
    numbered(25, pc::shiftedFunction(3)), numbered(26, pc::shiftedFunction(4)),
    numbered(28, pc::shiftedFunction(5)), numbered(29, pc::shiftedFunction(6)),
    numbered(31, pc::shiftedFunction(7)), numbered(32, pc::shiftedFunction(8)),
    numbered(33, pc::shiftedFunction(9)), numbered(34, pc::shiftedFunction(10)),
};
// clang-format on

// rxvt sends a key named by a number with another final for what is held:
// CSI n ^ Ctrl, CSI n $ Shift, CSI n @ Ctrl+Shift. The number must be there.
struct HeldFinal {
    unsigned char final;
    int modifier;  // m
};
constexpr HeldFinal rxvtFinals[] = {{'~', 0}, {'^', 5}, {'$', 2}, {'@', 6}};

// ----- The parameters ---------------------------------------------------------

// A CSI sequence's parameters: up to three fields split by ';', each of up
// to three numbers split by ':' (the kitty protocol's alternate keys and
// event types). An empty number is 1, the default. Nothing when the
// parameters are anything else (a private marker, say).
using Field = std::vector<int>;

std::optional<std::vector<Field>> parameters(std::string_view text) {
    std::vector<Field> fields(1);
    while (true) {
        const auto end = text.find_first_of(";:");
        const auto value = parameterNumber(text.substr(0, end));
        if (!value) return std::nullopt;
        fields.back().push_back(*value);
        if (fields.back().size() > 3) return std::nullopt;
        if (end == std::string_view::npos) return fields;
        if (text[end] == ';') {
            fields.emplace_back();
            if (fields.size() > 3) return std::nullopt;
        }
        text.remove_prefix(end + 1);
    }
}

// What the grammar's parameters hold, read once for the table.
struct Parsed {
    const KeySequence& sequence;
    int first;     // the first number, 1 when absent
    int modifier;  // m, with Alt added where an ESC came first
    std::size_t fields;
};

// The modifier parameter m with Alt added when the ESC came first.
int withAlt(bool alt, int m) { return alt ? 1 + ((m - 1) | 2) : m; }

bool fitsIntroducer(const KeyForm& form, bool ss3) {
    return form.introducer == Introducer::either || (form.introducer == Introducer::ss3) == ss3;
}

bool fitsBefore(const KeyForm& form, const Parsed& p) {
    const std::string_view text = p.sequence.parameters;
    switch (form.before) {
    case Before::modifier: return p.sequence.ss3 || p.fields != 1 || text.empty() || p.first == 1;
    case Before::number: return p.first == form.number;
    case Before::text: return text == form.text;
    case Before::anything: return true;
    }
    return false;
}

bool fitsMode(const KeyForm& form, const Modes& modes) {
    const bool cursorKeys = modes.settings.applicationCursorKeys;
    switch (form.needs) {
    case Needs::always: return true;
    case Needs::noKittyKeyboard: return !modes.settings.kittyKeyboard;
    case Needs::puttyCursorKeys: return modes.otherModeArrows && cursorKeys;
    case Needs::puttyNormalKeys: return modes.otherModeArrows && !cursorKeys;
    }
    return false;
}

int heldBy(const KeyForm& form, const Parsed& p) {
    switch (form.held) {
    case Held::parameter: return p.modifier;
    case Held::none: return withAlt(p.sequence.alt, 1);
    case Held::shift: return withAlt(p.sequence.alt, 2);
    case Held::ctrl: return withAlt(p.sequence.alt, 5);
    }
    return p.modifier;
}

// The row's key for a sequence: a key named by a number takes rxvt's
// finals too, each with what it holds.
std::optional<unsigned> formCode(const KeyForm& form, const Parsed& p, const Modes& modes) {
    if (!fitsIntroducer(form, p.sequence.ss3) || !fitsMode(form, modes)) return std::nullopt;
    int modifier = heldBy(form, p);
    if (form.before == Before::number) {
        const auto held = std::find_if(std::begin(rxvtFinals), std::end(rxvtFinals),
            [&](const HeldFinal& f) { return f.final == p.sequence.final; });
        if (held == std::end(rxvtFinals)) return std::nullopt;
        if (held->modifier != 0) {
            if (p.sequence.parameters.empty()) return std::nullopt;
            modifier = withAlt(p.sequence.alt, held->modifier);
        }
    } else if (form.final != p.sequence.final) {
        return std::nullopt;
    }
    if (!fitsBefore(form, p)) return std::nullopt;
    return withModifier(form.key, modifier);
}

unsigned formScanCode(const Parsed& p, const Modes& modes) {
    for (const KeyForm& form : keyForms)
        if (auto code = formCode(form, p, modes)) return *code;
    return unknown;
}

// ----- The numeric keypad's codes ----------------------------------------------

// The numeric keypad in its application mode sends SS3 and a letter: the
// VT100's codes, SS3 p to SS3 y for 0 to 9, SS3 n for the period, SS3 M
// for Enter, SS3 j k l m o X for * + , - / =. Only st and rxvt send the
// codes of the digits and the period, and which keys they are depends on
// the keypad's mode (see terminal_setup.hpp):
//   - in the application mode (the game's inside tmux and GNU screen) they
//     send them for Num Lock off, and the digits for Num Lock on: they are
//     the cursor and editing keys. A terminal that sent them for Num Lock
//     on too (st with its own numlock mode turned off) would have its
//     digits read so there;
//   - in the normal mode rxvt sends them for Shift with a keypad key, which
//     on the PC types the digit or period with Num Lock off; a terminal
//     that ignored DECKPNM sends them for both: they are the digits, as
//     the VT100 has them.
struct KeypadCode {
    unsigned char final;
    unsigned char typed;  // the key's character
    KeyCodes numLockOff;  // the key in the application mode, or noKey for a key without
};
// clang-format off
constexpr KeypadCode keypadCodes[] = {
    {'p', '0', pc::insert}, {'q', '1', pc::end},      {'r', '2', pc::down},
    {'s', '3', pc::pageDown}, {'t', '4', pc::left},   {'u', '5', pc::keypad5},
    {'v', '6', pc::right},  {'w', '7', pc::home},     {'x', '8', pc::up},
    {'y', '9', pc::pageUp}, {'n', '.', pc::del},      {'M', keys::enter, pc::noKey},
    {'j', '*', pc::noKey},  {'k', '+', pc::noKey},    {'l', ',', pc::noKey},
    {'m', '-', pc::noKey},  {'o', '/', pc::noKey},    {'X', '=', pc::noKey},
};
// clang-format on

std::optional<KeyText> keypadKey(unsigned char final, bool alt, const DecoderSettings& settings) {
    for (const KeypadCode& code : keypadCodes) {
        if (code.final != final) continue;
        if (settings.applicationKeypad && code.numLockOff.plain != unknown)
            return scanKey(withModifier(code.numLockOff, alt ? 3 : 1));
        if (alt) return scanKey(altScanCodeOf(code.typed, settings).value_or(unknown));
        return charKey(code.typed);
    }
    return std::nullopt;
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
    case '@':
    case '2':
    case ' ': return scanKey(ctrl2);  // NUL, as the byte is
    case '^':
    case '6': return charKey(keys::ctrl6);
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
    // clang-format off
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
    // clang-format on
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

std::optional<char32_t> keypadCharacter(char32_t c) {
    static constexpr std::string_view typed = "0123456789./*-+\r=";
    if (c < keypadFirst || c >= keypadFirst + typed.size()) return std::nullopt;
    return static_cast<unsigned char>(typed[c - keypadFirst]);
}

std::optional<KeyCodes> keypadCursorKey(char32_t c) {
    // clang-format off
    static constexpr KeyCodes cursorKeys[] = {
        pc::left, pc::right,  pc::up,   pc::down, pc::pageUp,  pc::pageDown,
        pc::home, pc::end,    pc::insert, pc::del, pc::keypad5,
    };
    // clang-format on
    if (c < keypadCursorFirst || c >= keypadCursorFirst + std::size(cursorKeys)) return std::nullopt;
    return cursorKeys[c - keypadCursorFirst];
}

// Ctrl, Alt and Shift as pc::shiftAltCtrl's bits.
KeyText reportedKey(int code, unsigned bits) {
    if (code < 0 || code > 0x10FFFF) return scanKey(unknown);
    const bool shift = bits & pc::shiftBit, alt = bits & pc::altBit, ctrl = bits & pc::ctrlBit;
    auto c = static_cast<char32_t>(code);
    if (auto key = keypadCursorKey(c)) return scanKey(withModifier(*key, static_cast<int>(1 + bits)));
    if (auto typed = keypadCharacter(c)) c = *typed;
    if (auto special = specialKey(c, shift, alt, ctrl)) return *special;
    if (c < 0x20 || c == 0x7F || (alt && ctrl)) return scanKey(unknown);
    if (ctrl) return controlKey(c);
    if (alt) return scanKey(c < 0x7F ? pc::altScanCode(static_cast<unsigned char>(c)) : unknown);
    if (shift && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    if (auto page = unicodeToCp437(c); page && *page >= 32) return charKey(*page);
    return scanKey(unknown);
}

// The kitty protocol's event types, the second number of the modifier
// field (CSI 97;1:3u): a key pressed, repeated (typematic, as the PC
// repeats a key held down), let go.
enum class Event { press, release, malformed };

Event eventOf(const Field& modifier) {
    const int type = modifier.size() >= 2 ? modifier[1] : 1;
    if (modifier.size() > 2 || type < 1 || type > 3) return Event::malformed;
    return type == 3 ? Event::release : Event::press;
}

// The keypad's Enter with Shift, Alt or Ctrl (SS3 m M: xterm's and tmux's
// application keypad) is the main Enter's key with them: Ctrl+Enter is
// Ctrl+J's 10 on the PC, Alt+Enter its own scan code.
KeyText modifiedEnter(unsigned bits) {
    const bool alt = bits & pc::altBit, ctrl = bits & pc::ctrlBit;
    if (alt && ctrl) return scanKey(unknown);
    if (ctrl) return charKey(keys::ctrlJ);
    if (alt) return scanKey(altEnter);
    return charKey(keys::enter);
}

// How the parameters of a sequence read: which field holds the modifier,
// and whether they report a key by its character.
struct Fields {
    std::vector<Field> all;
    bool reported = false;      // CSI code ; m u
    bool otherKeys = false;     // CSI 27 ; m ; code ~
    bool modifierOnly = false;  // konsole's SS3 m X
};

std::optional<Fields> fieldsOf(const KeySequence& s) {
    auto all = parameters(s.parameters);
    if (!all) return std::nullopt;
    Fields f{.all = std::move(*all)};
    const Field& first = f.all.front();
    f.reported = s.final == 'u' && !s.ss3 && !s.parameters.empty() && f.all.size() <= 2;
    f.otherKeys = s.final == '~' && f.all.size() == 3 && first == Field{27} && f.all[2].size() == 1;
    if ((f.all.size() == 3 && !f.otherKeys) || (first.size() > 1 && !f.reported)) return std::nullopt;
    f.modifierOnly = s.ss3 && f.all.size() == 1 && !s.parameters.empty();
    return f;
}

}  // namespace

std::optional<KeyText> sequenceKey(
    const KeySequence& s, const DecoderSettings& settings, bool otherModeArrows) {
    if (s.ss3 && s.parameters.empty())
        if (auto key = keypadKey(s.final, s.alt, settings)) return key;
    const auto f = fieldsOf(s);
    if (!f) return scanKey(unknown);
    static const Field none{1};
    const Field& first = f->all.front();
    const Field& modifier = f->all.size() >= 2 ? f->all[1] : f->modifierOnly ? first : none;
    const Event event = eventOf(modifier);
    const auto bits = pc::shiftAltCtrl(withAlt(s.alt, modifier.front()));
    if (event == Event::malformed || !bits) return scanKey(unknown);
    if (event == Event::release) return std::nullopt;
    if (f->reported) return reportedKey(first.front(), *bits);
    if (f->otherKeys) return reportedKey(f->all[2].front(), *bits);
    if (s.final == 'u') return scanKey(unknown);
    if (f->modifierOnly && s.final == 'M') return modifiedEnter(*bits);
    const Parsed parsed{.sequence = s,
        .first = f->modifierOnly ? 1 : first.front(),
        .modifier = static_cast<int>(1 + *bits),
        .fields = f->all.size()};
    return scanKey(formScanCode(parsed, {.settings = settings, .otherModeArrows = otherModeArrows}));
}

bool isMouseReport(std::string_view body, unsigned char final) {
    if (final != 'M' && final != 'm') return false;
    const bool sgr = body.starts_with('<');
    const auto fields = parameters(sgr ? body.substr(1) : body);
    return fields && fields->size() == 3 && (sgr || final == 'M');
}

bool isFocusReport(std::string_view body, unsigned char final) {
    return body.empty() && (final == 'I' || final == 'O');
}

KeyText describedKey(const DecoderSettings& settings, std::string_view bytes, KeyText builtIn) {
    for (const DescribedKey& described : settings.describedKeys)
        if (described.bytes == bytes) return described.key;
    return builtIn;
}

KeyText linuxFunctionKey(unsigned char final, bool alt) {
    const unsigned base = alt ? altF1 : f1;
    return scanKey(final >= 'A' && final <= 'E' ? base + (final - 'A') : unknown);
}

bool backspaceMayBe8(const DecoderSettings& settings) {
    return settings.erase == keys::backspace || settings.backspace == keys::backspace;
}

// The control codes are Ctrl+Alt with a letter or sign, which the PC has no
// code for. ESC 8 is Alt+Backspace only where Backspace may send 8; where
// it sends 127 (st, rxvt, kitty, alacritty and most others), 8 is only
// Ctrl+H and ESC 8 Ctrl+Alt+H.
std::optional<unsigned> altScanCodeOf(unsigned char byte, const DecoderSettings& settings) {
    if (byte >= 0x20 && byte < 0x7F) return pc::altScanCode(byte);
    if (byte == keys::ctrlJ && settings.lineFeedIsEnter) return altEnter;
    if (byte == keys::backspace) return backspaceMayBe8(settings) ? altBackspace : unknown;
    if (byte == 127 || byte == settings.erase) return altBackspace;
    if (byte == keys::enter) return altEnter;
    if (byte == keys::tab) return altTab;
    if (byte < 0x20) return unknown;
    return std::nullopt;
}

// xterm with modifyOtherKeys sends Ctrl+H as CSI 27;5;104~ and Ctrl+Backspace
// as a bare 8. Terminals that were asked but ignore the request (konsole,
// VTE, tmux, which sends Ctrl+Backspace as CSI 127;5u) send Ctrl+H as 8, so
// it is taken as Ctrl+Backspace only once the terminal has said that the
// mode is on.
KeyText byteKey(unsigned char byte, const DecoderSettings& settings, std::optional<int> level) {
    const bool ctrlBackspace =
        settings.modifyOtherKeys && level.value_or(0) >= 2 && !backspaceMayBe8(settings);
    if (byte == 0) return scanKey(ctrl2);  // Ctrl+@ (Ctrl+Space) sends NUL: no character
    if (byte == keys::backspace && ctrlBackspace) return charKey(127);
    if (byte == settings.erase || byte == 127 || byte == keys::backspace) return charKey(keys::backspace);
    if (byte == keys::ctrlJ && settings.lineFeedIsEnter) return charKey(keys::enter);
    return charKey(byte);
}

// Overlong forms and surrogates are no characters. A character the page
// lacks is ignored, and so is one of the page's pictures for the control
// codes 1 to 31 (§ is 21, ♥ 3): typing it must not act as Ctrl+U or Ctrl+C.
std::optional<KeyText> characterKey(std::optional<char32_t> character) {
    if (!character) return std::nullopt;
    const auto code = unicodeToCp437(*character);
    if (!code || *code < 32) return std::nullopt;
    return charKey(*code);
}

}  // namespace carryon
