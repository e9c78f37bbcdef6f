#include "terminal/terminal_setup.hpp"

#include <algorithm>

namespace carryon {
namespace {

// `term` is one of `family`'s names: the family itself or a variant of it
// ("xterm-256color", "screen.xterm-256color", "rxvt-unicode").
bool belongsTo(std::string_view term, std::string_view family) {
    if (!term.starts_with(family)) return false;
    return term.size() == family.size() || term[family.size()] == '-' ||
           term[family.size()] == '.';
}

bool anyOf(std::string_view term, std::initializer_list<std::string_view> families) {
    return std::any_of(families.begin(), families.end(),
                       [term](std::string_view family) { return belongsTo(term, family); });
}

bool speaksKittyKeyboard(std::string_view term) {
    return anyOf(term, {"xterm-kitty", "kitty", "foot", "wezterm", "alacritty", "xterm-ghostty",
                        "ghostty"});
}

bool speaksModifyOtherKeys(std::string_view term) {
    return anyOf(term, {"xterm", "tmux"}) && !speaksKittyKeyboard(term);
}

// The Linux console and GNU screen print a DCS string's contents; so might
// a terminal nobody knows. An entry with DECSCUSR (Ss) is a modern
// emulator's.
bool takesStrings(const CapabilityLookup& lookup, std::string_view term) {
    if (anyOf(term, {"linux", "screen"})) return false;
    return anyOf(term, {"xterm", "tmux", "rxvt", "st", "konsole", "kitty", "foot", "wezterm",
                        "alacritty", "ghostty", "vte", "gnome"}) ||
           lookup("Ss").has_value();
}

std::string capability(const CapabilityLookup& lookup, std::string_view name) {
    return lookup(name).value_or("");
}

constexpr std::string_view applicationKeypad = "\x1b=", normalKeypad = "\x1b>";

// The entry's keypad transmit string without DECKPAM, anywhere in it.
std::string withoutApplicationKeypad(std::string text) {
    for (auto at = text.find(applicationKeypad); at != std::string::npos;
         at = text.find(applicationKeypad, at))
        text.erase(at, applicationKeypad.size());
    return text;
}

} // namespace

TerminalSetup terminalSetup(const CapabilityLookup& lookup, std::string_view term) {
    TerminalSetup setup;
    // The keypad's mode (see the header): the application mode inside a
    // multiplexer, as its entry asks; elsewhere the normal mode, DECKPAM
    // never sent and DECKPNM undoing it where the entry knows the modes.
    // The entry's transmit string only where its reset string can undo it:
    // a mode left on after the run changes the keys of the shell.
    const std::string rmkx = capability(lookup, "rmkx");
    const std::string smkx = rmkx.empty() ? std::string() : capability(lookup, "smkx");
    const bool knowsKeypadModes = smkx.find(applicationKeypad) != std::string::npos ||
                                  rmkx.find(normalKeypad) != std::string::npos;
    if (anyOf(term, {"tmux", "screen"})) {
        setup.enter = smkx;
        setup.applicationKeypad = smkx.find(applicationKeypad) != std::string::npos;
    } else {
        setup.enter = withoutApplicationKeypad(smkx);
        if (knowsKeypadModes) setup.enter += normalKeypad;
    }
    setup.leave = rmkx;
    setup.lineFeedIsEnter = belongsTo(term, "alacritty");
    if (speaksKittyKeyboard(term)) {
        setup.kittyKeyboard = true;
        setup.enter += "\x1b[>1u";
        setup.leave.insert(0, "\x1b[<u");
    } else if (speaksModifyOtherKeys(term)) {
        setup.modifyOtherKeys = true;
        setup.enter += "\x1b[>4;2m\x1b[?4m";
        setup.leave.insert(0, "\x1b[>4m");
    }
    if (takesStrings(lookup, term)) setup.queries = "\x1bP$q q\x1b\\\x1b[c";
    return setup;
}

void TerminalSetup::applyTo(DecoderSettings& keys) const {
    keys.kittyKeyboard = kittyKeyboard;
    keys.modifyOtherKeys = modifyOtherKeys;
    keys.queried = !queries.empty();
    keys.lineFeedIsEnter = lineFeedIsEnter;
    keys.applicationKeypad = applicationKeypad;
}

std::string cursorShapeRestore(const TerminalReplies& replies, const CapabilityLookup& lookup) {
    if (replies.cursorStyle && knownCursorStyle(*replies.cursorStyle))
        return "\x1b[" + std::to_string(*replies.cursorStyle) + " q";
    if (replies.deviceAttributes) return "\x1b[0 q";
    if (auto restore = lookup("Se"); restore && !restore->empty()) return *restore;
    return "\x1b[0 q";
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

} // namespace carryon
