/*
 * Builds an AnswerKey from one KeyText at a time and checks the action it is given and, but for
 * the plain control codes, whether it switches insertMode off. The tests divide the keys between
 * them: ordinary characters, control codes entered like characters, editing keys with their twins,
 * and keys that only beep. No screen and no line of text take part, so a failure here lies in how
 * a key is read, not in what it then does to the line.
 */
#include "console/answer_keys.hpp"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.hpp"

namespace carryon {
namespace {

using namespace keys;
using Action = AnswerAction;

// Keeps the low five bits of the character's code, which is the code Ctrl gives it in ASCII: 'C'
// is 67, so ctrl('C') is code 3, and ']' is 93, which gives 29.
KeyText ctrl(char c) { return charKey(codeOf(c) & 0x1Fu); }

TEST(AnswerKeys, EveryCodeFrom32OnIsAnOrdinaryCharacter) {
    for (unsigned code = 32; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const AnswerKey key(charKey(code));
        EXPECT_EQ(key.action, Action::character);
        EXPECT_FALSE(key.insertOff);
        EXPECT_EQ(key.text, charKey(code));
    }
}

// Control codes the answer line enters as typed, like any character.
TEST(AnswerKeys, SomeControlCodesAreOrdinaryCharacters) {
    // The letters left out are those whose control codes edit the line, end it or beep, as the
    // tests below expect.
    for (char letter : std::string("ADOPQSVWXYZ")) {
        SCOPED_TRACE(letter);
        EXPECT_EQ(AnswerKey(ctrl(letter)).action, Action::character);
    }
}

// Each editing key, its control-letter twin where it has one, and whether
// it switches insertMode off first.
TEST(AnswerKeys, EachEditingKeyAndItsTwinHaveOneAction) {
    struct Case {
        const char* name;
        KeyText key;
        KeyText twin;  // "" where there is none
        Action action;
        bool insertOff;
    } cases[] = {
        {"Enter", charKey(keys::enter), "", Action::finish, true},
        {"Ctrl+C", ctrl('C'), scanKey(scan::ctrlBreak), Action::breakRun, false},
        {"Backspace", charKey(backspace), "", Action::backspace, false},
        {"Delete", scanKey(scan::del), "", Action::deleteRight, false},
        {"Tab", charKey(tab), "", Action::tab, false},
        {"Insert", scanKey(scan::insert), ctrl('R'), Action::toggleInsert, false},
        {"Left", scanKey(scan::left), ctrl(']'), Action::left, true},
        {"Right", scanKey(scan::right), ctrl('\\'), Action::right, true},
        {"Home", scanKey(scan::home), ctrl('K'), Action::home, true},
        {"End", scanKey(scan::end), ctrl('N'), Action::end, true},
        {"Ctrl+Left", scanKey(scan::ctrlLeft), ctrl('B'), Action::wordLeft, true},
        {"Ctrl+Right", scanKey(scan::ctrlRight), ctrl('F'), Action::wordRight, true},
        {"Ctrl+End", scanKey(scan::ctrlEnd), ctrl('E'), Action::eraseToEnd, true},
        {"Esc", charKey(escape), ctrl('U'), Action::erase, true},
        {"Ctrl+Enter", ctrl('J'), "", Action::nothing, true},
        {"F1", scanKey(scan::f1), "", Action::nothing, false},
        {"F10", scanKey(scan::f10), "", Action::nothing, false},
        {"F12", scanKey(scan::f12), "", Action::nothing, false},
    };
    for (const Case& c : cases) {
        for (const KeyText& text : {c.key, c.twin}) {
            if (text.empty()) continue;
            SCOPED_TRACE(std::string(c.name) + (text == c.key ? "" : ", its twin"));
            const AnswerKey key(text);
            EXPECT_EQ(key.action, c.action);
            EXPECT_EQ(key.insertOff, c.insertOff);
        }
    }
}

TEST(AnswerKeys, KeysOutsideTheTableBeep) {
    // clang-format off
    const KeyText others[] = {
        scanKey(scan::up), scanKey(scan::down), scanKey(scan::pageUp), scanKey(scan::ctrlHome),
        scanKey(scan::shiftTab), scanKey(scan::shiftF1), scanKey(scan::altLeft), scanKey(45) /* Alt+X */,
        scanKey(scan::ctrl2), scanKey(scan::unknown), ctrl('G'), ctrl('L'), ctrl('T'), ctrl('^'), ctrl('_'),
    };
    // clang-format on
    for (const KeyText& text : others) {
        // The last byte tells the keys apart: it is the scan code of a two-byte key and the
        // character's own code of a one-byte key.
        SCOPED_TRACE(static_cast<int>(codeOf(text.back())));
        const AnswerKey key(text);
        EXPECT_EQ(key.action, Action::beep);
        EXPECT_FALSE(key.insertOff);
    }
}

}  // namespace
}  // namespace carryon
