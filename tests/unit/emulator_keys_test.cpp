// What real terminal emulators send for each key (recorded under X by
// tests/emulators/record-keys into tests/data), replayed read by read at the
// times they came and decoded with the key strings of each emulator's
// terminfo entry, must give the KeyText the PC keyboard gives for that key.
// A key an emulator cannot deliver as itself carries a note in the table;
// it is only checked not to harm the key after it. docs/terminals.md's list
// of what each emulator delivers, and its table of what each answers at
// start, are written from the same replay and the recorded answers and
// checked here, so they say what the tables show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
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
using testing::RecordedRead;
using testing::RecordedReply;

const std::string dataFolder = CARRYON_TEST_DATA;
const std::string terminalsDocPath = CARRYON_TERMINALS_DOC;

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

// The keypad by its keys (pressed by keycode): with Num Lock off the key,
// with it on the character. The keys without a second meaning give their
// character either way.
struct KeypadKey {
    const char* name;
    KeyText numLockOff;
    unsigned numLockOn;
};
// clang-format off
const KeypadKey keypadKeys[] = {
    {"KP_7", scanKey(scan::home), '7'},     {"KP_8", scanKey(scan::up), '8'},
    {"KP_9", scanKey(scan::pageUp), '9'},   {"KP_4", scanKey(scan::left), '4'},
    {"KP_5", scanKey(scan::keypad5), '5'},  {"KP_6", scanKey(scan::right), '6'},
    {"KP_1", scanKey(scan::end), '1'},      {"KP_2", scanKey(scan::down), '2'},
    {"KP_3", scanKey(scan::pageDown), '3'}, {"KP_0", scanKey(scan::insert), '0'},
    {"KP_Decimal", scanKey(scan::del), '.'}, {"KP_Enter", charKey(keys::enter), keys::enter},
    {"KP_Divide", charKey('/'), '/'},       {"KP_Multiply", charKey('*'), '*'},
    {"KP_Subtract", charKey('-'), '-'},     {"KP_Add", charKey('+'), '+'},
};
// clang-format on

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
constexpr unsigned altLetters[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

using PcKeys = std::map<std::string, KeyText>;

// The keys that are none of the families below.
PcKeys singlePcKeys() {
    return {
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
        // Alt with a sign, and with a capital letter: Shift changes no Alt code.
        {"Alt+[", scanKey(26)},
        {"Alt+Shift+O", scanKey(altLetters['o' - 'a'])},
        // Caps Lock with a letter; the key typed after another.
        {"A", charKey('A')},
        {"x", charKey('x')},
    };
}

// The navigation and keypad keys, the function keys and the letters, each
// with its modifiers.
void addPcKeyFamilies(PcKeys& pc) {
    for (const NavigationKey& key : navigationKeys) {
        const std::string name = key.name;
        pc.try_emplace(name, scanKey(key.plain));
        pc.try_emplace("Shift+" + name, scanKey(key.plain));
        pc.try_emplace("Ctrl+" + name, scanKey(key.ctrl));
        pc.try_emplace("Ctrl+Shift+" + name, scanKey(key.ctrl));
        pc.try_emplace("Alt+" + name, scanKey(key.alt));
        pc.try_emplace("Ctrl+Alt+" + name, scanKey(scan::unknown));
    }
    for (const KeypadKey& key : keypadKeys) {
        pc.try_emplace(key.name, key.numLockOff);
        pc.try_emplace(std::string("NumLock:") + key.name, charKey(key.numLockOn));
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
}

PcKeys pcKeys() {
    PcKeys pc = singlePcKeys();
    addPcKeyFamilies(pc);
    return pc;
}

// The PC's keys for a row's key name: "Home", "CapsLock:Home" (a lock on
// changes no editing key), "NumLock:KP_4", or "Alt+[, x" (one key, then
// another a little later). Empty when the name is no PC key's.
Keys pcKeysFor(const std::string& name) {
    static const auto pc = pcKeys();
    Keys keys;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(", ", start);
        if (end == std::string::npos) end = name.size();
        std::string key = name.substr(start, end - start);
        auto found = pc.find(key);
        for (const char* lock : {"CapsLock:", "NumLock:"})
            if (found == pc.end() && key.starts_with(lock))
                found = pc.find(key.substr(std::string_view(lock).size()));
        if (found == pc.end()) return {};
        keys.push_back(found->second);
        start = end + 2;
    }
    return keys;
}

// ----- decoding ---------------------------------------------------------------

struct Recording {
    std::vector<RecordedKey> keys = testing::readRecordedKeys(dataFolder + "/emulator_keys.tsv");
    testing::RecordedTerminfo terminfo = testing::readRecordedTerminfo(dataFolder + "/emulator_terminfo.tsv");
    std::vector<RecordedReply> replies = testing::readRecordedReplies(dataFolder + "/emulator_replies.tsv");

    CapabilityLookup lookupFor(const std::string& term) const {
        const auto entry = terminfo.find(term);
        return [this, entry](std::string_view capability) -> std::optional<std::string> {
            if (entry == terminfo.end()) return std::nullopt;
            const auto found = entry->second.find(std::string(capability));
            if (found == entry->second.end()) return std::nullopt;
            return found->second;
        };
    }

    // The decoder as the game builds it for the row's terminal, with the
    // key reporting of the row's mode.
    DecoderSettings settingsFor(const RecordedKey& row) const {
        DecoderSettings settings;
        terminalSetup(lookupFor(row.term), row.term).applyTo(settings);
        settings.describedKeys = describedKeys(lookupFor(row.term));
        settings.kittyKeyboard = row.mode.ends_with("+kitty");
        settings.modifyOtherKeys = row.mode.ends_with("+modifyOtherKeys");
        // The normal mode was recorded without smkx, and so without the
        // cursor keys' application mode (DECCKM) that the others have where
        // smkx holds it.
        if (row.mode == "normal") settings.applicationCursorKeys = false;
        if (auto kbs = lookupFor(row.term)("kbs"); kbs && kbs->size() == 1)
            settings.backspace = static_cast<unsigned char>(kbs->front());
        return settings;
    }

    // What the emulator answered to a query, as recorded; empty where it
    // gave nothing or was not asked.
    std::string answer(std::string_view emulator, std::string_view query) const {
        for (const RecordedReply& reply : replies)
            if (reply.emulator == emulator && reply.query == query) return reply.answer;
        return "";
    }

    // What the emulator answered to the queries the game sends it, in the
    // order the game sends them: the modifyOtherKeys level where the row's
    // mode asked for the mode, the rest where the game asks this TERM. An
    // emulator whose answers were not recorded gives none.
    std::string startAnswers(const RecordedKey& row) const {
        const TerminalSetup setup = terminalSetup(lookupFor(row.term), row.term);
        const std::string sent = setup.enter + setup.queries;
        const bool modeAsked = row.mode.ends_with("+modifyOtherKeys");
        std::vector<std::pair<std::size_t, std::string>> answers;
        for (const auto& [query, name] : startQueries) {
            auto at = sent.find(query);
            if (name == std::string_view("modifyOtherKeys query")) {
                if (!modeAsked) continue;
                if (at == std::string::npos) at = 0;
            }
            if (at != std::string::npos) answers.emplace_back(at, answer(row.emulator, name));
        }
        std::sort(answers.begin(), answers.end());
        std::string bytes;
        for (const auto& [at, text] : answers) bytes += text;
        return bytes;
    }

    // The queries of the game's start the recorder asked too: bytes, and the
    // name of the answer in the table.
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> startQueries[] = {
        {"\x1b[?4m", "modifyOtherKeys query"},
        {"\x1b[>q", "XTVERSION"},
        {"\x1bP$q q\x1b\\", "DECRQSS cursor style"},
        {"\x1b[c", "DA1"}};
    // clang-format on

    // A row's decoder and what it is told before the key, worked out once
    // for each emulator, terminal and mode: the tests replay every row.
    struct Start {
        DecoderSettings settings;
        std::string answers;
    };
    static std::string startKey(const RecordedKey& row) {
        return row.emulator + '\t' + row.term + '\t' + row.mode;
    }
    std::map<std::string, Start> startsOfEveryRow() const {
        std::map<std::string, Start> made;
        for (const RecordedKey& row : keys)
            if (!made.contains(startKey(row)))
                made.emplace(startKey(row), Start{settingsFor(row), startAnswers(row)});
        return made;
    }
    const std::map<std::string, Start> starts = startsOfEveryRow();
    const Start& startFor(const RecordedKey& row) const { return starts.at(startKey(row)); }
};

const Recording& recording() {
    static const Recording loaded;
    return loaded;
}

// The recorded mode the game puts a terminal in at start: "normal",
// "keypad" (the entry's smkx with its application keypad) or "cursor"
// (anything else: the cursor keys' mode with the keypad numeric), with
// "+kitty" or "+modifyOtherKeys".
std::string gameMode(const Recording& table, const std::string& term) {
    const auto lookup = table.lookupFor(term);
    std::string enter = terminalSetup(lookup, term).enter;
    std::string reporting;
    for (const auto& [request, name] :
        {std::pair{kittyKeyboardRequest, "+kitty"}, std::pair{modifyOtherKeysRequest, "+modifyOtherKeys"}}) {
        if (const auto at = enter.find(request); at != std::string::npos) {
            enter.erase(at, request.size());
            reporting = name;
        }
    }
    if (enter.empty()) return reporting.empty() ? "normal" : "keypad" + reporting;
    const bool applicationKeypad = enter.find("\x1b=") != std::string::npos;
    return (applicationKeypad && enter == lookup("smkx") ? "keypad" : "cursor") + reporting;
}

// A key comes a second after the mode's answer; its reads at the times they
// came; `after`, if any, typed `afterMillis` after its last read; then every
// wait is let run out.
Keys replay(const Recording& table, const RecordedKey& row, const std::vector<RecordedRead>& reads,
    const std::string& after = "", KeyDecoder::Millis afterMillis = 100) {
    const Recording::Start& start = table.startFor(row);
    KeyDecoder decoder(start.settings);
    decoder.feed(start.answers, 0);
    KeyDecoder::Millis now = 1000;
    for (const RecordedRead& read : reads) {
        now = 1000 + std::lround(read.millis);
        decoder.feed(read.bytes, now);
    }
    if (!after.empty()) {
        now += afterMillis;
        decoder.feed(after, now);
    }
    decoder.expire(now + 1000);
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
    return row.emulator + " (TERM=" + row.term + ", " + row.mode + "): " + row.key + " sends \"" +
           testing::escapeBytes(row.bytes) + "\"";
}

// What the replay makes of each row: the PC's key, not deliverable (noted
// in the table), or wrong.
enum class Verdict { right, undeliverable, wrong };

struct Judged {
    const RecordedKey* row;
    Keys got, expected;
    Verdict verdict;
};

std::vector<Judged> judgeAll() {
    const Recording& table = recording();
    std::vector<Judged> judged;
    for (const RecordedKey& row : table.keys) {
        Judged j{&row, replay(table, row, row.reads), pcKeysFor(row.key), Verdict::wrong};
        if (!j.expected.empty() && show(j.got) == show(j.expected))
            j.verdict = Verdict::right;
        else if (!row.note.empty())
            j.verdict = Verdict::undeliverable;
        judged.push_back(std::move(j));
    }
    return judged;
}

const std::vector<Judged>& judgements() {
    static const std::vector<Judged> all = judgeAll();
    return all;
}

// ----- docs/terminals.md's list, written from the table -----------------------

// A player's name for what the game got: the PC key with the fewest
// modifiers that gives it, a printable character in quotes.
std::string keyName(const KeyText& key) {
    static const auto byKey = [] {
        std::map<KeyText, std::string> names;
        for (const auto& [name, text] : pcKeys()) {
            if (name.find(':') != std::string::npos || name.starts_with("KP_")) continue;
            const auto rank = [](const std::string& n) {
                return std::pair(std::count(n.begin(), n.end(), '+'), n.size());
            };
            auto [at, added] = names.try_emplace(text, name);
            if (!added && rank(name) < rank(at->second)) at->second = name;
        }
        return names;
    }();
    if (key == scanKey(scan::unknown)) return "a key of no code (a beep)";
    if (key.size() == 1 && codeOf(key[0]) > 0x20 && codeOf(key[0]) < 0x7F) return "\"" + key + "\"";
    if (auto found = byKey.find(key); found != byKey.end()) return found->second;
    if (key.size() == 1) return "an accented letter or a sign";
    return "the key of scan code " + std::to_string(codeOf(key[1]));
}

std::string keysName(const Keys& keys) {
    if (keys.empty()) return "nothing";
    std::string text;
    for (const KeyText& key : keys) text += (text.empty() ? "" : " then ") + keyName(key);
    return text;
}

// A row's key name as the list writes it: "Ctrl+Left with Caps Lock on",
// "keypad 4", "Alt+[ then x".
std::string displayName(const std::string& name) {
    // clang-format off
    static const std::map<std::string, std::string> keypad = {
        {"KP_Decimal", "keypad period"}, {"KP_Divide", "keypad slash"},
        {"KP_Multiply", "keypad star"},  {"KP_Subtract", "keypad minus"},
        {"KP_Add", "keypad plus"}};
    // clang-format on
    std::string text = name;
    std::string lock;
    for (const auto& [prefix, words] :
        {std::pair{"CapsLock:", " with Caps Lock on"}, std::pair{"NumLock:", " with Num Lock on"}}) {
        if (text.starts_with(prefix)) {
            text.erase(0, std::string_view(prefix).size());
            lock = words;
        }
    }
    if (const auto comma = text.find(", "); comma != std::string::npos) text.replace(comma, 2, " then ");
    if (const auto kp = text.find("KP_"); kp != std::string::npos) {
        const auto end = text.find(' ', kp);
        const std::string key = text.substr(kp, end == std::string::npos ? end : end - kp);
        const auto named = keypad.find(key);
        text.replace(kp, key.size(), named != keypad.end() ? named->second : "keypad " + key.substr(3));
    }
    return text + lock;
}

// "Alt+A, Alt+B, Alt+C" runs of three or more are written "Alt+A to Alt+C".
std::string keyList(const std::vector<std::string>& names) {
    const auto next = [](const std::string& a, const std::string& b) {
        const auto cut = [](const std::string& n) {
            const auto plus = n.rfind('+');
            return plus == std::string::npos ? std::pair(std::string(), n)
                                             : std::pair(n.substr(0, plus + 1), n.substr(plus + 1));
        };
        const auto [pa, ka] = cut(a);
        const auto [pb, kb] = cut(b);
        if (pa != pb) return false;
        if (ka.size() == 1 && kb.size() == 1) return kb[0] == ka[0] + 1 && std::isupper(kb[0]);
        if (ka.size() > 1 && kb.size() > 1 && ka[0] == 'F' && kb[0] == 'F')
            return std::atoi(kb.c_str() + 1) == std::atoi(ka.c_str() + 1) + 1;
        return false;
    };
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < names.size();) {
        std::size_t j = i;
        while (j + 1 < names.size() && next(names[j], names[j + 1])) ++j;
        if (j - i >= 2) {
            parts.push_back(names[i] + " to " + names[j]);
        } else {
            for (std::size_t k = i; k <= j; ++k) parts.push_back(names[k]);
        }
        i = j + 1;
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string modeName(const std::string& mode) {
    const auto plus = mode.find('+');
    const std::string keypad = mode.substr(0, plus);
    std::string name = keypad == "normal"   ? "no smkx"
                       : keypad == "keypad" ? "smkx"
                                            : "smkx without its application keypad";
    if (plus == std::string::npos) return name;
    return name + (mode.ends_with("+kitty") ? ", the kitty keyboard protocol" : ", modifyOtherKeys");
}

std::string emulatorName(const std::string& emulator) {
    const auto plus = emulator.find('+');
    if (plus == std::string::npos) return "**" + emulator + "**";
    const std::string host = emulator.substr(plus + 1);
    return "inside " + (host == "screen" ? std::string("GNU screen") : host);
}

// The list: for each emulator, bare and inside each
// multiplexer, the keys the game gets as on the PC in the mode it plays
// in, and those the emulator cannot deliver with what the game gets instead.
std::string terminalsSection() {
    const Recording& table = recording();
    std::vector<std::string> order;
    std::map<std::string, std::string> terms;
    for (const RecordedKey& row : table.keys)
        if (terms.emplace(row.emulator, row.term).second) order.push_back(row.emulator);
    std::ostringstream out;
    for (const std::string& emulator : order) {
        const std::string mode = gameMode(table, terms[emulator]);
        std::size_t recorded = 0, right = 0;
        // note, what the game gets -> keys, in table order
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        for (const Judged& j : judgements()) {
            if (j.row->emulator != emulator || j.row->mode != mode) continue;
            ++recorded;
            if (j.verdict == Verdict::right) {
                ++right;
                continue;
            }
            std::string what = j.row->note.empty() ? "not yet read as the PC key" : j.row->note;
            if (!j.row->note.starts_with("nothing arrives") || !j.got.empty())
                what += "; the game gets " + keysName(j.got);
            auto group =
                std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == what; });
            if (group == groups.end()) group = groups.insert(groups.end(), {what, {}});
            group->second.push_back(displayName(j.row->key));
        }
        const bool inside = emulator.find('+') != std::string::npos;
        out << (inside ? "  - " : "- ") << emulatorName(emulator) << " (TERM=" << terms[emulator] << ", "
            << modeName(mode) << "): " << right << " of " << recorded << " keys as on the PC.";
        if (!groups.empty()) out << " Not delivered:";
        out << "\n";
        for (const auto& [what, keys] : groups)
            out << (inside ? "    - " : "  - ") << keyList(keys) << ": " << what << ".\n";
    }
    return out.str();
}

// ----- docs/terminals.md's table of the answers at start ---------------------

// clang-format off
const std::vector<std::string> answerColumns = {
    "DA1", "XTVERSION", "DECRQSS cursor style", "modifyOtherKeys query",
    "attributes after CSI ? 4 m", "attributes after CSI > 4 ; 2 m"};
// clang-format on

// One cell: the answer's bytes as code (a '|' escaped for the table), "none"
// for no answer, and the words of an attribute row as they stand.
std::string answerCell(const std::string& query, const std::string& answer) {
    if (query.starts_with("attributes")) return answer;
    if (answer.empty()) return "none";
    std::string text = testing::escapeBytes(answer);
    for (auto at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
        text.insert(at, "\\");
    return "`" + text + "`";
}

struct AnswerRow {
    std::string emulator, term, cells;
};

// The rows of each host ("" when bare, "tmux", "screen"), in table order.
std::vector<std::pair<std::string, std::vector<AnswerRow>>> answerRowsByHost() {
    const Recording& table = recording();
    std::vector<std::pair<std::string, std::vector<AnswerRow>>> hosts;
    for (const RecordedReply& reply : table.replies) {
        const auto plus = reply.emulator.find('+');
        const std::string host = plus == std::string::npos ? "" : reply.emulator.substr(plus + 1);
        auto group = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h.first == host; });
        if (group == hosts.end()) group = hosts.insert(hosts.end(), {host, {}});
        auto& rows = group->second;
        if (!rows.empty() && rows.back().emulator == reply.emulator) continue;
        std::string cells;
        for (const std::string& query : answerColumns)
            cells += " | " + answerCell(query, table.answer(reply.emulator, query));
        rows.push_back({reply.emulator, reply.term, cells + " |\n"});
    }
    return hosts;
}

// The table of what each emulator answered at start: a row for each bare
// emulator, then for each multiplexer, which answers for itself, one row
// where it answered the same inside every emulator, else one for each.
std::string repliesSection() {
    std::ostringstream out;
    out << "| emulator | TERM";
    for (const std::string& query : answerColumns) out << " | " << query;
    out << " |\n|";
    for (std::size_t i = 0; i < answerColumns.size() + 2; ++i) out << "---|";
    out << "\n";
    for (const auto& [host, rows] : answerRowsByHost()) {
        const std::string& first = rows.front().cells;
        const bool same = !host.empty() && std::all_of(rows.begin(), rows.end(),
                                               [&first](const auto& r) { return r.cells == first; });
        if (!same) {
            for (const AnswerRow& row : rows) out << "| " << row.emulator << " | " << row.term << row.cells;
            continue;
        }
        std::set<std::string> terms;
        std::string termList;
        for (const AnswerRow& row : rows)
            if (terms.insert(row.term).second) termList += (termList.empty() ? "" : ", ") + row.term;
        out << "| " << emulatorName("+" + host) << ", in each of them | " << termList << rows.front().cells;
    }
    return out.str();
}

// The text between a generated part's two marker lines in the document.
std::string beginMarker(const std::string& table) {
    return "<!-- Written from tests/data/" + table +
           " by the emulator keys unit test (CARRYON_WRITE_DOCS=1 writes it afresh); "
           "do not edit by hand. -->\n";
}
std::string endMarker(const std::string& table) {
    return "<!-- End of what was written from tests/data/" + table + ". -->\n";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ----- the tests ----------------------------------------------------------------

TEST(EmulatorKeys, TheRecordingCoversEachEmulatorInBothKeypadModesAndTheGamesModeBareAndInTmux) {
    const Recording& table = recording();
    std::map<std::string, std::set<std::string>> modes;
    std::map<std::string, std::string> terms;
    for (const RecordedKey& row : table.keys) {
        modes[row.emulator].insert(row.mode);
        terms[row.emulator] = row.term;
        EXPECT_TRUE(table.terminfo.count(row.term)) << "no terminfo recorded for " << row.term;
    }
    for (const std::string emulator : {"xterm", "st", "rxvt-unicode", "konsole", "kitty", "alacritty",
             "pterm", "mlterm", "gnome-terminal", "xfce4-terminal"}) {
        EXPECT_TRUE(modes[emulator].count("normal")) << emulator;
        EXPECT_TRUE(modes[emulator].count("keypad")) << emulator;
        for (const std::string& name : {emulator, emulator + "+tmux"}) {
            const std::string game = gameMode(table, terms[name]);
            EXPECT_TRUE(modes[name].count(game)) << name << " is played in " << game;
        }
    }
}

TEST(EmulatorKeys, EveryRecordedKeyIsThePcKeyOrNotedAsOneTheEmulatorCannotDeliver) {
    struct Count {
        std::size_t rows = 0, right = 0, undeliverable = 0;
    };
    std::map<std::string, Count> all, played;
    const Recording& table = recording();
    for (const Judged& j : judgements()) {
        const RecordedKey& row = *j.row;
        EXPECT_FALSE(j.expected.empty()) << "no PC key named " << row.key;
        EXPECT_TRUE(j.verdict != Verdict::wrong)
            << where(row) << ": the game gets " << show(j.got) << ", the PC gives " << show(j.expected);
        for (Count* count :
            {&all[row.emulator], row.mode == gameMode(table, row.term) ? &played[row.emulator] : nullptr}) {
            if (!count) continue;
            ++count->rows;
            count->right += j.verdict == Verdict::right;
            count->undeliverable += j.verdict == Verdict::undeliverable;
        }
    }
    // The figures, for whoever reads the test's output.
    for (const auto& [emulator, count] : all) {
        const Count& game = played[emulator];
        std::cout << emulator << ": " << count.right << " of " << count.rows << " right, "
                  << count.undeliverable << " not deliverable (every mode); in the game's mode " << game.right
                  << " of " << game.rows << ", " << game.undeliverable << " not deliverable\n";
    }
}

// Whatever an emulator sends, delivered or not, the key typed after it, in
// the same read or a tenth of a second later, is never taken into it. The
// two are tests of their own, each replaying every row twice.
Keys thenX(const Recording& table, const RecordedKey& row) {
    Keys keys = replay(table, row, row.reads);
    keys.push_back(charKey('x'));
    return keys;
}

bool followedByAKey(const RecordedKey& row) { return row.key.find(", ") != std::string::npos; }

TEST(EmulatorKeys, NoRecordedKeyEatsTheKeyTypedAfterIt) {
    const Recording& table = recording();
    for (const RecordedKey& row : table.keys) {
        if (followedByAKey(row)) continue;
        EXPECT_EQ(show(replay(table, row, row.reads, "x")), show(thenX(table, row))) << where(row);
    }
}

TEST(EmulatorKeys, NoRecordedKeyEatsTheKeyInItsLastRead) {
    const Recording& table = recording();
    for (const RecordedKey& row : table.keys) {
        // A key ending in ESC (Esc itself) is Alt with the next byte of its read.
        if (followedByAKey(row) || (!row.bytes.empty() && row.bytes.back() == '\x1b')) continue;
        std::vector<RecordedRead> joined = row.reads;
        joined.back().bytes += "x";
        EXPECT_EQ(show(replay(table, row, joined)), show(thenX(table, row))) << where(row);
    }
}

// Each part of docs/terminals.md written from a table stands between its
// two marker lines, as the table gives it now.
TEST(EmulatorKeys, TheTerminalsDocumentSaysWhatTheTablesShow) {
    std::string document = readFile(terminalsDocPath);
    const bool write = std::getenv("CARRYON_WRITE_DOCS") != nullptr;
    for (const auto& [source, written] : {std::pair{"emulator_replies.tsv", repliesSection()},
             std::pair{"emulator_keys.tsv", terminalsSection()}}) {
        const std::string begin = beginMarker(source), end = endMarker(source);
        const auto from = document.find(begin);
        const auto to = document.find(end);
        ASSERT_NE(from, std::string::npos) << terminalsDocPath << " has no line " << begin;
        ASSERT_NE(to, std::string::npos) << terminalsDocPath << " has no line " << end;
        const auto start = from + begin.size();
        if (write)
            document.replace(start, to - start, written);
        else
            EXPECT_EQ(document.substr(start, to - start), written)
                << terminalsDocPath << " differs from tests/data/" << source
                << "; CARRYON_WRITE_DOCS=1 with this test writes it afresh";
    }
    if (write) std::ofstream(terminalsDocPath) << document;
}

}  // namespace
}  // namespace carryon
