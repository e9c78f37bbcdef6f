#include "terminal/terminal_setup.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace carryon {
namespace {

// `term` is one of `family`'s names: the family itself or a variant of it
// ("xterm-256color", "screen.xterm-256color", "rxvt-unicode").
bool belongsTo(std::string_view term, std::string_view family) {
    if (!term.starts_with(family)) return false;
    return term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.';
}

bool anyOf(std::string_view term, std::initializer_list<std::string_view> families) {
    return std::any_of(families.begin(), families.end(),
        [term](std::string_view family) { return belongsTo(term, family); });
}

bool speaksKittyKeyboard(std::string_view term) {
    return anyOf(term, {"xterm-kitty", "kitty", "foot", "wezterm", "alacritty", "xterm-ghostty", "ghostty"});
}

bool speaksModifyOtherKeys(std::string_view term) {
    return anyOf(term, {"xterm", "tmux"}) && !speaksKittyKeyboard(term);
}

// The entry's strings, none longer than the hand-back can hold.
CapabilityLookup withinBounds(const CapabilityLookup& lookup) {
    return [lookup](std::string_view name) -> std::optional<std::string> {
        auto value = lookup(name);
        if (value && value->size() > longestEntryString) return std::nullopt;
        return value;
    };
}

std::string capability(const CapabilityLookup& lookup, std::string_view name) {
    return lookup(name).value_or("");
}

constexpr std::string_view applicationKeypad = "\x1b=", normalKeypad = "\x1b>";
constexpr std::string_view deviceAttributes = "\x1b[c", resetAttributes = "\x1b[m";
constexpr std::string_view cursorStyleQuery = "\x1bP$q q\x1b\\", levelQuery = "\x1b[?4m";

// The entry's keypad transmit string without DECKPAM, anywhere in it.
std::string withoutApplicationKeypad(std::string text) {
    for (auto at = text.find(applicationKeypad); at != std::string::npos;
         at = text.find(applicationKeypad, at))
        text.erase(at, applicationKeypad.size());
    return text;
}

// The keypad's mode (see the header): the application mode inside a
// multiplexer, as its entry asks; elsewhere the normal mode, DECKPAM never
// sent and DECKPNM undoing it where the entry knows the modes (and speaks
// ANSI). The entry's transmit string only where its reset string can undo
// it: a mode left on after the run changes the keys of the shell.
void setKeypad(TerminalSetup& setup, const CapabilityLookup& lookup, std::string_view term, bool ansi) {
    const std::string rmkx = capability(lookup, "rmkx");
    const std::string smkx = rmkx.empty() ? std::string() : capability(lookup, "smkx");
    const bool knowsKeypadModes =
        smkx.find(applicationKeypad) != std::string::npos || rmkx.find(normalKeypad) != std::string::npos;
    if (anyOf(term, {"tmux", "screen"})) {
        setup.enter = smkx;
        setup.applicationKeypad = smkx.find(applicationKeypad) != std::string::npos;
    } else {
        setup.enter = withoutApplicationKeypad(smkx);
        if (knowsKeypadModes && ansi) setup.enter += normalKeypad;
    }
    setup.leave = rmkx;
}

void setKeyReporting(TerminalSetup& setup, std::string_view term) {
    if (speaksKittyKeyboard(term)) {
        setup.kittyKeyboard = true;
        setup.enter += kittyKeyboardRequest;
        setup.leave.insert(0, "\x1b[<u");
    } else if (speaksModifyOtherKeys(term)) {
        setup.modifyOtherKeys = true;
        setup.enter += modifyOtherKeysRequest;
        setup.leave.insert(0, "\x1b[>4m");
    }
}

// The Linux console and GNU screen have none of the cursor shapes the
// answers tell, and screen answers for itself, not for the terminal it
// runs in.
bool isAsked(std::string_view term) {
    return !term.empty() && term != "dumb" && !anyOf(term, {"linux", "screen"});
}

// The conformance level of a device attributes answer: 62 is the VT220,
// which brought DCS strings, and the levels after it; 1 and 6 (the VT100
// and VT102) have none.
bool takesStrings(std::string_view attributes) {
    int level = 0;
    std::from_chars(attributes.data(), attributes.data() + attributes.size(), level);
    return level >= 62;
}

}  // namespace

TerminalSetup terminalSetup(const CapabilityLookup& description, std::string_view term) {
    const CapabilityLookup lookup = withinBounds(description);
    // cup is never written by the setup: its length does not count.
    const bool ansi = addressesInAnsi(description);
    TerminalSetup setup;
    setKeypad(setup, lookup, term, ansi);
    if (!ansi) return setup;
    setup.lineFeedIsEnter = belongsTo(term, "alacritty");
    setup.xtermNamed = belongsTo(term, "xterm");
    setKeyReporting(setup, term);
    if (isAsked(term)) {
        setup.queries = deviceAttributes;
        setup.leave += resetAttributes;
    }
    return setup;
}

void TerminalSetup::applyTo(DecoderSettings& keys) const {
    keys.kittyKeyboard = kittyKeyboard;
    keys.modifyOtherKeys = modifyOtherKeys;
    keys.queried = !queries.empty();
    keys.lineFeedIsEnter = lineFeedIsEnter;
    keys.applicationKeypad = applicationKeypad;
    keys.applicationCursorKeys = enter.find("\x1b[?1h") != std::string::npos;
    keys.xtermNamed = xtermNamed;
}

bool addressesInAnsi(const CapabilityLookup& lookup) {
    const auto cup = lookup("cup");
    return !cup || cup->starts_with("\x1b[") || cup->starts_with("\x9b");
}

std::string TerminalSetup::followUpQueries(const TerminalReplies& replies) const {
    std::string more;
    if (modifyOtherKeys) more.append(levelQuery).append(resetAttributes);
    if (takesStrings(replies.attributes)) more += cursorStyleQuery;
    if (!more.empty()) more += deviceAttributes;
    return more;
}

std::string cursorShapeRestore(const TerminalReplies& replies, const CapabilityLookup& description) {
    std::string restore = capability(withinBounds(description), "Se");
    if (replies.cursorStyle && knownCursorStyle(*replies.cursorStyle))
        return "\x1b[" + std::to_string(*replies.cursorStyle) + " q";
    if (!addressesInAnsi(description)) return restore;
    if (replies.deviceAttributes || restore.empty()) return "\x1b[0 q";
    return restore;
}

bool localeIsUtf8(std::string_view lcAll, std::string_view lcCtype, std::string_view lang) {
    const std::string_view name = !lcAll.empty() ? lcAll : !lcCtype.empty() ? lcCtype : lang;
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    // The C library's own comparison: case and punctuation do not count.
    std::string letters;
    for (const char c : codeset)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            letters += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return letters == "utf8";
}

}  // namespace carryon
