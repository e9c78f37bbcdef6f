// What real terminal emulators send for each key (recorded under X by
// tests/emulators/record-keys into tests/data), decoded with the key strings
// of each emulator's terminfo entry, must give the KeyText the PC keyboard
// gives for that key. Keys an emulator cannot deliver as themselves carry a
// note in the table and are only checked not to harm the key after them.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/emulator_table.hpp"
#include "terminal/described_keys.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_setup.hpp"

namespace carryon {
namespace {

using namespace keys;
using Keys = std::vector<KeyText>;
using testing::RecordedKey;

const std::string dataFolder = CARRYON_TEST_DATA;

// ----- what the PC keyboard gives, by key name ------------------------------

// The grey keys and their keypad twins (NumLock off). Shift changes none of
// them, Ctrl+Shift acts as Ctrl, and Ctrl+Alt has no code: a beep.
struct NavigationKey {
    const char* name;
    unsigned plain, ctrl, alt;
};
constexpr NavigationKey navigationKeys[] = {
    {"Left", scan::left, scan::ctrlLeft, scan::altLeft},
    {"Right", scan::right, scan::ctrlRight, scan::altRight},
    {"Up", scan::up, scan::ctrlUp, scan::altUp},
    {"Down", scan::down, scan::ctrlDown, scan::altDown},
    {"Home", scan::home, scan::ctrlHome, scan::altHome},
    {"End", scan::end, scan::ctrlEnd, scan::altEnd},
    {"PageUp", scan::pageUp, scan::ctrlPageUp, scan::altPageUp},
    {"PageDown", scan::pageDown, scan::ctrlPageDown, scan::altPageDown},
    {"Insert", scan::insert, scan::ctrlInsert, scan::altInsert},
    {"Delete", scan::del, scan::ctrlDelete, scan::altDelete},
    {"KP_Insert", scan::insert, scan::ctrlInsert, scan::altInsert},
    {"KP_Delete", scan::del, scan::ctrlDelete, scan::altDelete},
};

// F1 to F12 alone and with Shift, Ctrl and Alt; Ctrl+Alt has no code.
struct FunctionKey {
    unsigned plain, shift, ctrl, alt;
};
FunctionKey functionKey(unsigned n) {
    if (n == 11) return {scan::f11, scan::shiftF11, scan::ctrlF11, scan::altF11};
    if (n == 12) return {scan::f12, scan::shiftF12, scan::ctrlF12, scan::altF12};
    const unsigned k = n - 1;
    return {scan::f1 + k, scan::shiftF1 + k, scan::ctrlF1 + k, scan::altF1 + k};
}

// The PC's scan codes of Alt with the letters a to z.
constexpr unsigned altLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::map<std::string, KeyText> pcKeys() {
    std::map<std::string, KeyText> pc = {
        {"Tab", charKey(tab)},
        {"Shift+Tab", scanKey(scan::shiftTab)},
        {"Ctrl+Tab", scanKey(scan::ctrlTab)},
        {"Alt+Tab", scanKey(scan::altTab)},
        {"Backspace", charKey(backspace)},
        {"Shift+Backspace", charKey(backspace)},
        {"Ctrl+Backspace", charKey(127)},
        {"Alt+Backspace", scanKey(scan::altBackspace)},
        {"Enter", charKey(keys::enter)},
        {"Shift+Enter", charKey(keys::enter)},
        {"Ctrl+Enter", charKey(ctrlJ)},
        {"Alt+Enter", scanKey(scan::altEnter)},
        {"Esc", charKey(escape)},
        {"Shift+Esc", charKey(escape)},
        {"Ctrl+Esc", charKey(escape)},
        {"Alt+Esc", scanKey(scan::altEscape)},
        {"Ctrl+Minus", charKey(ctrlMinus)},
        {"Ctrl+6", charKey(ctrl6)},
        // Shift with a keypad key and NumLock off types the keypad's character.
        {"Shift+KP_Insert", charKey('0')},
        {"Shift+KP_Delete", charKey('.')},
    };
    for (const NavigationKey& key : navigationKeys) {
        const std::string name = key.name;
        pc.try_emplace(name, scanKey(key.plain));
        pc.try_emplace("Shift+" + name, scanKey(key.plain));
        pc.try_emplace("Ctrl+" + name, scanKey(key.ctrl));
        pc.try_emplace("Ctrl+Shift+" + name, scanKey(key.ctrl));
        pc.try_emplace("Alt+" + name, scanKey(key.alt));
        pc.try_emplace("Ctrl+Alt+" + name, scanKey(scan::unknown));
    }
    for (unsigned n = 1; n <= 12; ++n) {
        const std::string name = "F" + std::to_string(n);
        const FunctionKey key = functionKey(n);
        pc[name] = scanKey(key.plain);
        pc["Shift+" + name] = scanKey(key.shift);
        pc["Ctrl+" + name] = scanKey(key.ctrl);
        pc["Alt+" + name] = scanKey(key.alt);
        pc["Ctrl+Alt+" + name] = scanKey(scan::unknown);
    }
    for (unsigned i = 0; i < 26; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        pc["Ctrl+" + letter] = charKey(i + 1);
        pc["Alt+" + letter] = scanKey(altLetters[i]);
        pc["Ctrl+Alt+" + letter] = scanKey(scan::unknown);
    }
    return pc;
}

// ----- decoding ---------------------------------------------------------------

struct Recording {
    std::vector<RecordedKey> keys = testing::readRecordedKeys(dataFolder + "/emulator_keys.tsv");
    testing::RecordedTerminfo terminfo =
        testing::readRecordedTerminfo(dataFolder + "/emulator_terminfo.tsv");

    CapabilityLookup lookupFor(const std::string& term) const {
        const auto entry = terminfo.find(term);
        return [this, entry](std::string_view capability) -> std::optional<std::string> {
            if (entry == terminfo.end()) return std::nullopt;
            const auto found = entry->second.find(std::string(capability));
            if (found == entry->second.end()) return std::nullopt;
            return found->second;
        };
    }

    // The decoder as the game builds it for a terminal in the row's mode.
    DecoderSettings settingsFor(const RecordedKey& row) const {
        DecoderSettings settings;
        settings.describedKeys = describedKeys(lookupFor(row.term));
        settings.kittyKeyboard = row.mode == "keypad+kitty";
        settings.modifyOtherKeys = row.mode == "keypad+modifyOtherKeys";
        if (auto kbs = lookupFor(row.term)("kbs"); kbs && kbs->size() == 1)
            settings.backspace = static_cast<unsigned char>(kbs->front());
        return settings;
    }

    // What the emulator answers to CSI ? 4 m, asked with modifyOtherKeys
    // (measured: XTerm(379) answers; the others were not seen to).
    std::string modeAnswer(const RecordedKey& row) const {
        if (row.emulator == "xterm" && row.mode == "keypad+modifyOtherKeys") return "\x1b[>4;2m";
        return "";
    }

    // The row's reads, after the answers that come before any key.
    std::vector<std::string> reads(const RecordedKey& row, std::vector<std::string> typed) const {
        typed.insert(typed.begin(), modeAnswer(row));
        return typed;
    }
};

// The recorded mode the game puts a terminal in at start.
std::string gameMode(const TerminalSetup& setup, const std::optional<std::string>& smkx) {
    if (setup.enter.find("\x1b[>1u") != std::string::npos) return "keypad+kitty";
    if (setup.enter.find("\x1b[>4;2m") != std::string::npos) return "keypad+modifyOtherKeys";
    if (smkx && setup.enter.find(*smkx) != std::string::npos) return "keypad";
    return "normal";
}

const Recording& recording() {
    static const Recording loaded;
    return loaded;
}

// The keys of reads that arrive a second apart, each wait long run out.
Keys decodeReads(const std::vector<std::string>& reads, const DecoderSettings& settings) {
    KeyDecoder decoder(settings);
    KeyDecoder::Millis now = 0;
    for (const std::string& bytes : reads) {
        decoder.feed(bytes, now);
        now += 1000;
        decoder.expire(now);
    }
    decoder.flush();
    Keys keys;
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
    return keys;
}

std::string show(const Keys& keys) {
    std::ostringstream out;
    for (const KeyText& key : keys) {
        if (key.size() == 2 && key[0] == '\0')
            out << "[0," << static_cast<unsigned>(codeOf(key[1])) << "]";
        else
            for (char c : key) out << "[" << static_cast<unsigned>(codeOf(c)) << "]";
    }
    return keys.empty() ? "nothing" : out.str();
}

std::string where(const RecordedKey& row) {
    return row.emulator + " (TERM=" + row.term + ", " + row.mode + "): " + row.key +
           " sends \"" + testing::escapeBytes(row.bytes) + "\"";
}

// ----- the tests ----------------------------------------------------------------

TEST(EmulatorKeys, TheRecordingCoversEachEmulatorInBothKeypadModesAndTheGamesMode) {
    const Recording& table = recording();
    std::map<std::string, std::set<std::string>> modes;
    for (const RecordedKey& row : table.keys) {
        modes[row.emulator].insert(row.mode);
        EXPECT_TRUE(table.terminfo.count(row.term)) << "no terminfo recorded for " << row.term;
    }
    std::map<std::string, std::string> terms;
    for (const RecordedKey& row : table.keys) terms[row.emulator] = row.term;
    for (const char* emulator : {"xterm", "st", "rxvt-unicode", "konsole", "kitty", "alacritty"}) {
        EXPECT_TRUE(modes[emulator].count("normal")) << emulator;
        EXPECT_TRUE(modes[emulator].count("keypad")) << emulator;
        const auto lookup = table.lookupFor(terms[emulator]);
        const std::string game = gameMode(terminalSetup(lookup, terms[emulator]), lookup("smkx"));
        EXPECT_TRUE(modes[emulator].count(game)) << emulator << " is played in " << game;
    }
}

TEST(EmulatorKeys, EveryKeyAnEmulatorDeliversDecodesToThePcKey) {
    const Recording& table = recording();
    const auto pc = pcKeys();
    for (const RecordedKey& row : table.keys) {
        const auto expected = pc.find(row.key);
        if (expected == pc.end()) {
            ADD_FAILURE() << "no PC key named " << row.key;
            continue;
        }
        if (!row.note.empty()) continue;
        const std::string got = show(decodeReads(table.reads(row, {row.bytes}), table.settingsFor(row)));
        const std::string pcKey = show(Keys{expected->second});
        EXPECT_EQ(got, pcKey) << where(row);
    }
}

// Whatever an emulator sends, delivered or not, the key typed after it, in
// the same read or a later one, is never taken into it.
TEST(EmulatorKeys, NoRecordedKeyEatsTheKeyAfterIt) {
    const Recording& table = recording();
    for (const RecordedKey& row : table.keys) {
        const DecoderSettings settings = table.settingsFor(row);
        const Keys alone = decodeReads(table.reads(row, {row.bytes}), settings);
        Keys expected = alone;
        expected.push_back(charKey('x'));
        EXPECT_EQ(show(decodeReads(table.reads(row, {row.bytes, "x"}), settings)), show(expected)) << where(row);
        // A key ending in ESC (Esc itself) is Alt with the next byte of its read.
        if (!row.bytes.empty() && row.bytes.back() == '\x1b') continue;
        EXPECT_EQ(show(decodeReads(table.reads(row, {row.bytes + "x"}), settings)), show(expected)) << where(row);
    }
}

} // namespace
} // namespace carryon
