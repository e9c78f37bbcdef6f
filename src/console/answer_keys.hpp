#pragma once
// The keys of the answer line: what each key does there, decided once for
// the key as it is read.

#include <cstddef>

#include "console/text.hpp"

namespace carryon {

// What a key does on the answer line. `character`: an ordinary character,
// entered into the text at the editPosition (codes 32 to 255, and the
// control codes entered as typed); `nothing`: silently nothing, besides
// switching insertMode off where the table says; `beep`: a key the answer
// line does not know (Up, Down, Ctrl+G, Page Up, Alt+key, ...).
enum class AnswerAction {
    character,
    finish,
    breakRun,
    backspace,
    deleteRight,
    tab,
    toggleInsert,
    left,
    right,
    home,
    end,
    wordLeft,
    wordRight,
    eraseToEnd,
    erase,
    nothing,
    beep
};
inline constexpr std::size_t answerActionCount = static_cast<std::size_t>(AnswerAction::beep) + 1;

// A key read while an answer line is edited, with what it does there.
struct AnswerKey {
    // Looks the key up in the answer line's table.
    AnswerKey(KeyText key);  // NOLINT(google-explicit-constructor): every key read becomes one

    KeyText text;
    AnswerAction action;
    bool insertOff;  // the key first switches insertMode off
};

}  // namespace carryon
