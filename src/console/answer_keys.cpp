/*
 * Turns a key that was read into the action it has on the answer line, together with whether it
 * first ends insert mode. The AnswerKey constructor asks bindingOf for the key's row and copies
 * the result into its own fields, so AnswerLine::take and carryOut can choose by action without
 * searching again. Lookup tries the printable range first, then the table, and falls back to a
 * beep, so every key gets an action. The rows are constants, and nothing here changes the line or
 * the screen.
 */
#include "console/answer_keys.hpp"

#include <utility>

#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys;
using Action = AnswerAction;

// With `off`, AnswerLine::carryOut clears insertMode before the action runs, so Right at the end
// of the text enters its blank in overwrite mode. Rows with Action::character must stay `kept`:
// AnswerLine::take gathers characters without looking at insertOff.
enum class Insert { kept, off };

// One key of the answer line: a character code, or with `scan` a scan code.
struct Binding {
    bool scan;
    // Compared through isScan or isChar, as `scan` says; the rows `ordinary` and `unknown` stand
    // outside the table, so their 0 is never compared.
    unsigned code;
    Action action;
    Insert insert;  // whether the key first switches insertMode off
};

constexpr bool code = false, scanCode = true;

// Every key the answer line knows besides the characters from code 32 on;
// any other key beeps and does nothing else. Most editing keys have a
// control-letter twin of their own row.
// clang-format off
constexpr Binding bindings[] = {
    {code, 1, Action::character, Insert::kept},  // Ctrl+A
    {code, 4, Action::character, Insert::kept},  // Ctrl+D
    {code, 15, Action::character, Insert::kept},  // Ctrl+O
    {code, 16, Action::character, Insert::kept},  // Ctrl+P
    {code, 17, Action::character, Insert::kept},  // Ctrl+Q
    {code, 19, Action::character, Insert::kept},  // Ctrl+S
    {code, 22, Action::character, Insert::kept},  // Ctrl+V
    {code, 23, Action::character, Insert::kept},  // Ctrl+W
    {code, 24, Action::character, Insert::kept},  // Ctrl+X
    {code, 25, Action::character, Insert::kept},  // Ctrl+Y
    {code, 26, Action::character, Insert::kept},  // Ctrl+Z
    {code, keys::enter, Action::finish, Insert::off},
    {code, ctrlC, Action::breakRun, Insert::kept},
    {scanCode, scan::ctrlBreak, Action::breakRun, Insert::kept},
    {code, backspace, Action::backspace, Insert::kept},
    {scanCode, scan::del, Action::deleteRight, Insert::kept},
    {code, tab, Action::tab, Insert::kept},
    {code, ctrlR, Action::toggleInsert, Insert::kept},
    {scanCode, scan::insert, Action::toggleInsert, Insert::kept},
    {code, ctrlRightBracket, Action::left, Insert::off},
    {scanCode, scan::left, Action::left, Insert::off},
    {code, ctrlBackslash, Action::right, Insert::off},
    {scanCode, scan::right, Action::right, Insert::off},
    {code, ctrlK, Action::home, Insert::off},
    {scanCode, scan::home, Action::home, Insert::off},
    {code, ctrlN, Action::end, Insert::off},
    {scanCode, scan::end, Action::end, Insert::off},
    {code, ctrlB, Action::wordLeft, Insert::off},
    {scanCode, scan::ctrlLeft, Action::wordLeft, Insert::off},
    {code, ctrlF, Action::wordRight, Insert::off},
    {scanCode, scan::ctrlRight, Action::wordRight, Insert::off},
    {code, ctrlE, Action::eraseToEnd, Insert::off},
    {scanCode, scan::ctrlEnd, Action::eraseToEnd, Insert::off},
    {code, escape, Action::erase, Insert::off},
    {code, ctrlU, Action::erase, Insert::off},
    {code, ctrlJ, Action::nothing, Insert::off},  // Ctrl+Enter
    {scanCode, scan::f1, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 1, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 2, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 3, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 4, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 5, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 6, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 7, Action::nothing, Insert::kept},
    {scanCode, scan::f1 + 8, Action::nothing, Insert::kept},
    {scanCode, scan::f10, Action::nothing, Insert::kept},
    {scanCode, scan::f11, Action::nothing, Insert::kept},
    {scanCode, scan::f12, Action::nothing, Insert::kept},
};
// clang-format on

constexpr Binding ordinary{code, 0, Action::character, Insert::kept};
constexpr Binding unknown{code, 0, Action::beep, Insert::kept};

// The reference returned stays valid, since each row it can name is a constant of static storage.
const Binding& bindingOf(const KeyText& key) {
    // The size test comes first so that key[0] is not read from an empty key. 'A' (65) ends here,
    // while Ctrl+A (1) goes on to the table and becomes a character there.
    if (key.size() == 1 && codeOf(key[0]) >= 32) return ordinary;
    // The first matching row wins, so a second row for the same key would have no effect.
    for (const Binding& binding : bindings)
        if (binding.scan ? isScan(key, binding.code) : isChar(key, binding.code)) return binding;
    return unknown;
}

}  // namespace

AnswerKey::AnswerKey(KeyText key) : text(std::move(key)) {
    // Looks up the member `text`, because the parameter `key` has already been moved from.
    const Binding& binding = bindingOf(text);
    action = binding.action;
    insertOff = binding.insert == Insert::off;
}

}  // namespace carryon
