/*
 * Drives an AnswerLine key by key over a real ConsoleState and checks the text, the edit position,
 * insertMode, the bells and the cells on the screen. EditedLine ties these together: it writes a
 * prompt, starts the line where the prompt ends, and has an AnswerLineWatch check the line after
 * every key. Tables of cases hold most of the expectations, and keyList turns their strings into
 * keys. The tests go from single keys through edge cases, word moves and the length limit to
 * wrapping, scrolling and very small screens.
 */
#include "console/answer_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/invariants.hpp"
#include "support/printers.hpp"

namespace carryon {
namespace {

using namespace keys;
using KeyList = std::vector<KeyText>;

// ----- Keys ------------------------------------------------------------------

const KeyText leftKey = scanKey(scan::left), rightKey = scanKey(scan::right);
const KeyText homeKey = scanKey(scan::home), endKey = scanKey(scan::end);
const KeyText upKey = scanKey(scan::up), downKey = scanKey(scan::down);
const KeyText insertKey = scanKey(scan::insert), deleteKey = scanKey(scan::del);
const KeyText ctrlLeftKey = scanKey(scan::ctrlLeft), ctrlRightKey = scanKey(scan::ctrlRight);
const KeyText ctrlEndKey = scanKey(scan::ctrlEnd), ctrlHomeKey = scanKey(scan::ctrlHome);
const KeyText escKey = charKey(escape), tabKey = charKey(tab);
const KeyText backspaceKey = charKey(backspace), enterKey = charKey(keys::enter);

// Only the low five bits of the code stay: '^' is 94 and gives 30, '_' is 95 and gives 31.
KeyText ctrl(char c) { return charKey(codeOf(c) & 0x1Fu); }  // Ctrl+^ is Ctrl+6, Ctrl+_ Ctrl+Minus

// F1 to F10 have scan codes in a row, so F10 is scan::f1 + 9; F11 and F12 stand apart and are
// named. Callers keep n within 1 to 12, since a larger n would also give F12.
KeyText functionKey(int n) {
    return scanKey(n <= 10 ? scan::f1 + static_cast<unsigned>(n - 1) : n == 11 ? scan::f11 : scan::f12);
}

// Joins whole keys, so a two-byte scan key stays intact and keyList can split the result again. A
// count of 0 gives the empty string, which keyList turns into no key at all; the word move cases
// that start at 0 rely on this.
std::string times(int count, const KeyText& key) {
    std::string all;
    for (int i = 0; i < count; ++i) all += key;
    return all;
}

// The keys of the parts in order: code 0 and the byte after it are one key,
// every other byte is a key of its own.
KeyList keyList(std::initializer_list<std::string> parts) {
    KeyList list;
    for (const std::string& part : parts) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            // A scan key is a NUL byte and its scan code, so both bytes go into one KeyText. With
            // "a" followed by the Left key, the first round takes one byte at 0 and the second
            // takes two bytes at 1.
            const std::size_t length = part[i] == '\0' ? 2 : 1;
            list.push_back(part.substr(i, length));
            // The loop's own ++i accounts for one byte, so only the second byte of a scan key is
            // skipped here; without this it would be taken for a character of its own.
            i += length - 1;
        }
    }
    return list;
}

// ----- An answer line after a prompt ---------------------------------------------

Position writePrompt(ConsoleState& screen, Position at, std::string_view prompt) {
    // Returning a position lets the prompt be written from a member initializer, between the
    // making of the screen and the start of the answer line.
    screen.moveCursor(at.row, at.column);
    screen.putText(prompt);
    return screen.cursorPosition();
}

// The line being edited, with the invariants of tests/support checked after
// every key.
class EditedLine {
public:
    // The defaults put the text in column 3 of row 1, after the two cells of "? ". Tests about
    // wrapping pass a narrow screen and a longer prompt, and those about scrolling also pass a
    // starting row near the bottom.
    EditedLine(int width = 80, int height = 25, std::string_view prompt = "? ", Position at = {1, 1})
        : screen_(width, height), afterPrompt_(writePrompt(screen_, at, prompt)), answer_(screen_),
          watch_(screen_) {}

    // A key typed while the editor waits: none waits behind it.
    AnswerLine::Outcome press(const KeyText& key) { return takeKey(key, false); }
    // The outcomes are dropped here, so a test that cares how the line ended presses its last key
    // through the overload for a single key.
    void press(const KeyList& keys) {
        for (const KeyText& key : keys) press(key);
    }
    // Keys typed ahead: all of them wait together.
    void typeAhead(const KeyList& keys) {
        // Every key but the last is told that another waits. For three keys the flags are true,
        // true and false, so the last one closes the group of characters; an empty list does
        // nothing.
        for (std::size_t i = 0; i < keys.size(); ++i) takeKey(keys[i], i + 1 < keys.size());
    }

    const ConsoleState& screen() const { return screen_; }
    ConsoleState& screen() { return screen_; }
    AnswerLine& answer() { return answer_; }
    const std::string& text() const { return answer_.line().text; }
    std::size_t position() const { return answer_.line().editPosition; }
    bool insertMode() const { return answer_.line().insertMode; }
    // The screen's running count of bells. Each EditedLine has a screen of its own, so the tests
    // compare it with a whole number of beeps and need no earlier reading.
    std::uint64_t beeps() const { return screen_.changes().now().bells; }

    // The watch answers with a text, and an empty one means that nothing was broken; any other
    // text appears in the failure message.
    void expectInvariants() { EXPECT_EQ(watch_.check(answer_.line()), ""); }

private:
    // Both ways of typing come through here, so no key can pass without the invariants being
    // checked, and a failure shows at the first key that broke one rather than at the end of the
    // case.
    AnswerLine::Outcome takeKey(const KeyText& key, bool anotherWaiting) {
        const AnswerLine::Outcome outcome = answer_.take(key, anotherWaiting);
        expectInvariants();
        return outcome;
    }

    // Declared first, so it is made before the members that refer to it and destroyed after them.
    ConsoleState screen_;
    Position afterPrompt_;  // written before the line starts: the order matters
    // Starts at the cursor's place at that moment, which is why the prompt has to be on the screen
    // already.
    AnswerLine answer_;
    testing::AnswerLineWatch watch_;
};

// ----- Every key of the table, and its control-letter twin -------------------------

// From "abc def" with the cursor on the e (position 5) and insertMode on.
struct KeyCase {
    std::string name;
    KeyText key;
    // Another key expected to have the very same effect; empty where the table has none.
    std::optional<KeyText> twin;
    // The text, position and insertMode here are those after the key, not before it.
    std::string text;
    std::size_t position;
    bool insertMode;
    int beeps;
};

// The table is built once, at the first call, and the static keeps it alive, so the tests can hold
// references into it.
const std::vector<KeyCase>& keyCases() {
    static const std::vector<KeyCase> cases = [] {
        // Every row starts from position 5. Tab goes on to the next multiple of 8 and so inserts 3
        // blanks, giving "abc d   ef" and position 8. Backspace removes the d at 4, which leaves
        // "abc ef". Ctrl+Left stops at 4, where "def" begins, and Ctrl+Right at 7, the end, since
        // no further word follows.
        std::vector<KeyCase> all = {
            {"Delete", deleteKey, {}, "abc df", 5, true, 0},
            {"Tab (Ctrl+I is the same code)", tabKey, {}, "abc d   ef", 8, true, 0},
            {"Insert", insertKey, ctrl('R'), "abc def", 5, false, 0},
            {"Left", leftKey, ctrl(']'), "abc def", 4, false, 0},
            {"Right", rightKey, ctrl('\\'), "abc def", 6, false, 0},
            {"Home", homeKey, ctrl('K'), "abc def", 0, false, 0},
            {"End", endKey, ctrl('N'), "abc def", 7, false, 0},
            {"Ctrl+Left", ctrlLeftKey, ctrl('B'), "abc def", 4, false, 0},
            {"Ctrl+Right", ctrlRightKey, ctrl('F'), "abc def", 7, false, 0},
            {"Ctrl+End", ctrlEndKey, ctrl('E'), "abc d", 5, false, 0},
            {"Esc", escKey, ctrl('U'), "", 0, false, 0},
            {"Ctrl+J (Ctrl+Enter)", ctrl('J'), {}, "abc def", 5, false, 0},
            {"Backspace (Ctrl+H)", backspaceKey, {}, "abc ef", 4, true, 0},
            {"Up", upKey, {}, "abc def", 5, true, 1},
            {"Down", downKey, {}, "abc def", 5, true, 1},
            {"Page Up", scanKey(scan::pageUp), {}, "abc def", 5, true, 1},
            {"Page Down", scanKey(scan::pageDown), {}, "abc def", 5, true, 1},
            {"Ctrl+Home", ctrlHomeKey, {}, "abc def", 5, true, 1},
            {"Ctrl+Page Down", scanKey(scan::ctrlPageDown), {}, "abc def", 5, true, 1},
            {"Shift+Tab", scanKey(scan::shiftTab), {}, "abc def", 5, true, 1},
            {"Alt+x", scanKey(45), {}, "abc def", 5, true, 1},
            {"Shift+F1", scanKey(scan::shiftF1), {}, "abc def", 5, true, 1},
            {"an unknown sequence", scanKey(scan::unknown), {}, "abc def", 5, true, 1},
            {"NUL (Ctrl+2)", scanKey(scan::ctrl2), {}, "abc def", 5, true, 1},
            {"Ctrl+G", ctrl('G'), {}, "abc def", 5, true, 1},
            {"Ctrl+L", ctrl('L'), {}, "abc def", 5, true, 1},
            {"Ctrl+6", ctrl('^'), {}, "abc def", 5, true, 1},
            {"Ctrl+Minus", ctrl('_'), {}, "abc def", 5, true, 1},
            {"Ctrl+T, no key of the table", ctrl('T'), {}, "abc def", 5, true, 1},
        };
        for (int n = 1; n <= 12; ++n)  // the function keys do nothing, silently
            all.push_back({"F" + std::to_string(n), functionKey(n), {}, "abc def", 5, true, 0});
        return all;
    }();
    return cases;
}

TEST(EditingKeys, EachKeyAndItsTwinActAsTheTableSays) {
    for (const KeyCase& c : keyCases()) {
        std::vector<KeyText> variants{c.key};
        if (c.twin) variants.push_back(*c.twin);
        for (const KeyText& key : variants) {
            SCOPED_TRACE(c.name + (key == c.key ? "" : ", its twin"));
            EditedLine line;
            // Seven characters and two Lefts put the cursor at position 5. Insert has to come
            // last, because Left switches insertMode off.
            line.press(keyList({"abc def", leftKey, leftKey, insertKey}));
            ASSERT_TRUE(line.insertMode());
            // None of the table's keys ends the line; Enter and the break keys have tests of their
            // own below.
            EXPECT_EQ(line.press(key), AnswerLine::Outcome::goOn);
            EXPECT_EQ(line.text(), c.text);
            EXPECT_EQ(line.position(), c.position);
            EXPECT_EQ(line.insertMode(), c.insertMode);
            EXPECT_EQ(line.beeps(), static_cast<std::uint64_t>(c.beeps));
            // rowText drops trailing blanks, so the expected row is trimmed the same way. After
            // Esc the text is empty and "? " becomes "?"; the question mark also ensures that
            // find_last_not_of finds something.
            const std::string shown = "? " + c.text;
            EXPECT_EQ(line.screen().rowText(1), shown.substr(0, shown.find_last_not_of(' ') + 1));
        }
    }
}

// The same keys with insertMode off: the "kept" keys keep it off, Insert
// switches it on, and the others leave it off.
TEST(EditingKeys, WithInsertModeOffOnlyInsertSwitchesItOn) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        EditedLine line;
        // The setup of the test above without its Insert key, so insertMode is still off as it is
        // on a new line.
        line.press(keyList({"abc def", leftKey, leftKey}));
        line.press(c.key);
        EXPECT_EQ(line.insertMode(), c.key == insertKey);
    }
}

TEST(EditingKeys, EnterEndsTheLineWithTheCursorAtItsEndAndInsertModeOff) {
    EditedLine line;
    // Home puts the cursor at 0 and Insert turns insertMode on, so that Enter has both to change:
    // the position to 3 and the mode to off.
    line.press(keyList({"abc", homeKey, insertKey}));
    EXPECT_EQ(line.press(enterKey), AnswerLine::Outcome::finished);
    EXPECT_EQ(line.position(), 3u);
    EXPECT_FALSE(line.insertMode());
}

TEST(EditingKeys, BreakKeysEndTheLineWithTheCursorAtItsEnd) {
    // The first is a one-byte control code and the second a two-byte scan key; both must give the
    // same outcome.
    for (const KeyText& key : {ctrl('C'), scanKey(scan::ctrlBreak)}) {
        SCOPED_TRACE(static_cast<int>(codeOf(key.back())));
        EditedLine line;
        line.press(keyList({"abc", homeKey}));
        EXPECT_EQ(line.press(key), AnswerLine::Outcome::breakRequested);
        // The typed text survives a break; only the cursor moves, from 0 to the end at 3.
        EXPECT_EQ(line.text(), "abc");
        EXPECT_EQ(line.position(), 3u);
        EXPECT_EQ(line.beeps(), 0u);
    }
}

// ----- Edges of the keys ------------------------------------------------------------

struct EdgeCase {
    const char* name;
    // Pressed one at a time from an empty line with insertMode off, so a case that needs
    // insertMode has to contain the Insert key.
    KeyList keys;
    std::string text;
    std::size_t position;
    bool insertMode;
    int beeps;
};

TEST(EditingKeys, EdgesOfTheKeys) {
    // Five Rights after Home lead to position 5, where a Tab covers 3 cells. Over "abcdefghij"
    // with insertMode off its blanks replace f, g and h, which gives "abcde   ij"; with insertMode
    // on they push fghij along and give "abcde   fghij".
    const std::string r5 = times(5, rightKey);
    // clang-format off
    const EdgeCase cases[] = {
        {"Delete at the end does nothing", keyList({"abc", deleteKey}), "abc", 3, false, 0},
        {"Delete on the empty line", keyList({deleteKey}), "", 0, false, 0},
        {"Delete the first character", keyList({"abc", homeKey, deleteKey}), "bc", 0, false, 0},
        {"Delete twice closes the gap", keyList({"abcdef", homeKey, rightKey, deleteKey, deleteKey}),
         "adef", 1, false, 0},
        {"Tab at 0 enters 8 blanks", keyList({tabKey}), "        ", 8, false, 0},
        {"Tab at 5 enters 3 blanks", keyList({"abcde", tabKey}), "abcde   ", 8, false, 0},
        {"Tab at 8 enters 8 blanks", keyList({"abcdefgh", tabKey}), "abcdefgh        ", 16, false, 0},
        {"Tab at 7 enters 1 blank", keyList({"abcdefg", tabKey}), "abcdefg ", 8, false, 0},
        {"Tab stops count from the text, not the screen column", keyList({"ab", tabKey, tabKey}),
         "ab" + std::string(14, ' '), 16, false, 0},
        {"Tab with insertMode off writes over characters",
         keyList({"abcdefghij", homeKey, r5, tabKey}), "abcde   ij", 8, false, 0},
        {"Tab with insertMode off past the end",
         keyList({"abcdefg", homeKey, r5, tabKey}), "abcde   ", 8, false, 0},
        {"Tab at 8 with insertMode on inserts 8",
         keyList({"abcdefghij", homeKey, times(8, rightKey), insertKey, tabKey}),
         "abcdefgh        ij", 16, true, 0},
        {"Tab with insertMode on inserts",
         keyList({"abcdefghij", homeKey, r5, insertKey, tabKey}), "abcde   fghij", 8, true, 0},
        {"typing with insertMode on inserts", keyList({"abc def", homeKey, insertKey, "XY"}),
         "XYabc def", 2, true, 0},
        {"typing with insertMode off writes over", keyList({"abc def", homeKey, "XY"}),
         "XYc def", 2, false, 0},
        {"typing over the end grows the text", keyList({"abc", leftKey, "XYZ"}), "abXYZ", 5, false, 0},
        {"Insert twice is off again", keyList({"abc", insertKey, ctrl('R')}), "abc", 3, false, 0},
        {"Left at 0 does nothing and does not beep", keyList({"ab", homeKey, leftKey}), "ab", 0, false, 0},
        {"Left on the empty line", keyList({leftKey}), "", 0, false, 0},
        {"Right before the end moves", keyList({"ab", homeKey, rightKey}), "ab", 1, false, 0},
        {"Right at the end adds a blank", keyList({"abc", rightKey}), "abc ", 4, false, 0},
        {"Right at the end twice adds two", keyList({"abc", rightKey, ctrl('\\')}), "abc  ", 5, false, 0},
        {"Right at the end of the empty line", keyList({rightKey}), " ", 1, false, 0},
        {"Right at the end with insertMode on", keyList({"abc", insertKey, rightKey}), "abc ", 4, false, 0},
        {"Backspace at 0 removes the first character", keyList({"abc", homeKey, backspaceKey}),
         "bc", 0, false, 0},
        {"Backspace on the empty line does nothing", keyList({backspaceKey}), "", 0, false, 0},
        {"Backspace at the end", keyList({"abc", backspaceKey}), "ab", 2, false, 0},
        {"Backspace in the middle", keyList({"abc", leftKey, backspaceKey}), "ac", 1, false, 0},
        {"Backspace at 0 twice", keyList({"abc", homeKey, backspaceKey, backspaceKey}), "c", 0, false, 0},
        {"Backspace more often than there are characters",
         keyList({"ab", times(4, backspaceKey), "c"}), "c", 1, false, 0},
        {"Ctrl+End at the end does nothing", keyList({"abc", ctrlEndKey}), "abc", 3, false, 0},
        {"Ctrl+End at 0 removes everything", keyList({"abc", homeKey, ctrlEndKey}), "", 0, false, 0},
        {"Esc on the empty line", keyList({escKey}), "", 0, false, 0},
        {"typing after Esc starts afresh", keyList({"abc def", escKey, "x"}), "x", 1, false, 0},
        {"Home then End", keyList({"abc", homeKey, endKey}), "abc", 3, false, 0},
        {"Ctrl+J on the empty line", keyList({ctrl('J')}), "", 0, false, 0},
        {"F-keys do nothing in a row", keyList({"ab", functionKey(1), functionKey(12), functionKey(7)}),
         "ab", 2, false, 0},
        {"each beeping key beeps once", keyList({"ab", upKey, downKey, ctrl('G')}), "ab", 2, false, 3},
    };
    // clang-format on
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditedLine line;
        // Two cases worth tracing: "abc", Left, "XYZ" writes X over the c and appends Y and Z,
        // giving "abXYZ" with position 5. Backspace at 0 takes the character under the cursor, so
        // two of them after "abc" and Home leave "c".
        line.press(c.keys);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.position(), c.position);
        EXPECT_EQ(line.insertMode(), c.insertMode);
        EXPECT_EQ(line.beeps(), static_cast<std::uint64_t>(c.beeps));
    }
}

// Words are runs of 0-9, A-Z and a-z; everything else separates them.
TEST(EditingKeys, WordMovesSkipRunsOfSeparators) {
    struct Case {
        std::string text;
        // Both results are counted from the same starting position. In the long text, 9 lies just
        // after "two": left goes to 6, where that word begins, and right to 11, where "3x" begins.
        // From 11 there is no further word, so right goes to the end at 15.
        std::size_t from, wordLeft, wordRight;
    };
    //                    0123456789012345
    const std::string t = "one,  two--3x  ";
    // clang-format off
    const Case cases[] = {
        {t, 0, 0, 6},    // at 0: left does nothing
        {t, 1, 0, 6},    // inside a word
        {t, 3, 0, 6},    // on the separators after a word
        {t, 4, 0, 6},
        {t, 6, 0, 11},   // on a word's first character
        {t, 7, 6, 11},
        {t, 9, 6, 11},   // just after a word
        {t, 11, 6, 15},
        {t, 13, 11, 15},
        {t, 15, 11, 15}, // at the end: right does nothing
        {"  ,, ", 5, 0, 5},
        {"  ,, ", 0, 0, 5},
        {"word", 4, 0, 4},
        {"word", 0, 0, 4},
        {"A1b2 Z9", 7, 5, 7},
        {"A1b2 Z9", 2, 0, 5},
        {"\xe9t\xe9", 2, 1, 3},  // code 233 is no word character
        {"\xe9t\xe9", 1, 0, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // clang-format off
        const std::pair<KeyText, std::size_t> moves[] = {
            {ctrlLeftKey, c.wordLeft}, {ctrl('B'), c.wordLeft},
            {ctrlRightKey, c.wordRight}, {ctrl('F'), c.wordRight}};
        // clang-format on
        for (const auto& [key, expected] : moves) {
            SCOPED_TRACE("\"" + c.text + "\" from " + std::to_string(c.from));
            EditedLine line;
            // Home and then one Right for each place. No case starts beyond its text's length, so
            // no Right happens at the end, where it would add a blank and change the text.
            line.press(keyList({c.text, homeKey, times(static_cast<int>(c.from), rightKey)}));
            ASSERT_EQ(line.position(), c.from);
            line.press(key);
            EXPECT_EQ(line.position(), expected);
            // A word move must leave the text alone, also at the end, where a plain Right would
            // lengthen it.
            EXPECT_EQ(line.text(), c.text);
        }
    }
}

// ----- A full line, and characters typed ahead ------------------------------------

// Characters typed ahead enter in groups of up to 16: all of a group or,
// with one beep, none of it.
TEST(AnswerLineLimit, TheLineHoldsAtMost255CharactersAndEachRefusedEntryBeepsOnce) {
    // Twenty characters make one full group of 16 and a second of 4, enough to tell a refused
    // group from a refused line. After 239 characters the first group just reaches 255 and the
    // second is refused; after 240 the first would need 256 and is refused, while the second still
    // fits and ends at 244.
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string full(255, '.');
    struct Case {
        const char* name;
        std::size_t before;  // characters on the line first, the cursor after them
        KeyList keys;        // then typed one at a time
        // In the case with F1 between x and y, the function key closes the group: x fills place
        // 255 and y alone is refused with one beep. Were x and y one group, neither would be
        // entered.
        KeyList ahead;       // then typed ahead together
        std::string text;
        std::size_t position;
        // Counted per refused entry, not per character: two characters pressed singly on a full
        // line beep twice, but a typed ahead group of 16 that does not fit beeps once.
        int beeps;
    } cases[] = {
        // clang-format off
        {"the 255th is entered", 254, keyList({"x"}), {}, std::string(254, '.') + "x", 255, 0},
        {"a 256th character", 255, keyList({"b"}), {}, full, 255, 1},
        {"two refused, two beeps", 255, keyList({"xy"}), {}, full, 255, 2},
        {"Right at the end", 255, keyList({rightKey}), {}, full, 255, 1},
        {"Tab at the end", 255, keyList({tabKey}), {}, full, 255, 1},
        {"typing over from the start", 255, keyList({homeKey, "XY"}), {}, "XY" + full.substr(2), 2, 0},
        {"typing over the last character", 255, keyList({leftKey, "X"}), {}, full.substr(0, 254) + "X",
         255, 0},
        {"typing over the last and one more", 255, keyList({leftKey, "XY"}), {},
         full.substr(0, 254) + "X", 255, 1},
        {"inserting in the middle", 255, keyList({homeKey, insertKey, "X"}), {}, full, 0, 1},
        {"a Tab in the middle with insertMode on", 255, keyList({homeKey, insertKey, tabKey}), {}, full, 0, 1},
        {"a Tab in the middle with insertMode off", 255, keyList({homeKey, tabKey}), {},
         std::string(8, ' ') + full.substr(8), 8, 0},
        {"Delete makes room again", 255, keyList({homeKey, deleteKey, insertKey, "X"}), {},
         "X" + full.substr(1), 1, 0},
        {"a group that does not fit is refused whole", 254, {}, keyList({"xy"}), std::string(254, '.'),
         254, 1},
        {"a group inserted that does not fit is refused whole", 254, keyList({homeKey, insertKey}),
         keyList({"XY"}), std::string(254, '.'), 0, 1},
        {"groups of 16: the first fits, the rest is refused", 239, {}, keyList({twenty}),
         std::string(239, '.') + twenty.substr(0, 16), 255, 1},
        {"groups of 16: the first is refused, the rest fits", 240, {}, keyList({twenty}),
         std::string(240, '.') + twenty.substr(16), 244, 1},
        {"groups of 16: both fit", 235, {}, keyList({twenty}), std::string(235, '.') + twenty, 255, 0},
        {"16 typed ahead are one group", 240, {}, keyList({twenty.substr(0, 16)}), std::string(240, '.'),
         240, 1},
        {"15 typed ahead fill the line", 240, {}, keyList({twenty.substr(0, 15)}),
         std::string(240, '.') + twenty.substr(0, 15), 255, 0},
        {"a key that is no character ends the group", 254, {}, keyList({"x", functionKey(1), "y"}),
         std::string(254, '.') + "x", 255, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedLine line(80, 25, "What are you going to bring? ");
        // Enters the filler in a single call, not key by key, so it is not split into groups of 16
        // and leaves the cursor behind it.
        line.answer().enter(std::string(c.before, '.'));
        // These come before the keys typed ahead because some cases use them to move the cursor
        // and switch insertMode on for the group that follows.
        line.press(c.keys);
        line.typeAhead(c.ahead);
        EXPECT_EQ(line.text(), c.text);
        EXPECT_EQ(line.position(), c.position);
        EXPECT_EQ(line.beeps(), static_cast<std::uint64_t>(c.beeps));
    }
}

// ----- What the screen shows ---------------------------------------------------------

TEST(EditingKeysScreen, DeleteClosesTheGapAndBlanksTheCellTheLastCharacterLeft) {
    EditedLine line;
    // The text starts in column 3, so the character at position p stands in column 3 + p. The f
    // moves from column 8 to 7, and the cursor at position 2 stands in column 5.
    line.press(keyList({"abcdef", homeKey, rightKey, rightKey, deleteKey}));
    EXPECT_EQ(line.screen().rowText(1), "? abdef");
    EXPECT_EQ(line.screen().cell(1, 7), 'f');
    EXPECT_EQ(line.screen().cell(1, 8), ' ');  // where the f stood
    EXPECT_EQ(line.screen().cursorPosition(), (Position{1, 5}));
}

// W = 40: the 29-character prompt leaves 11 columns on its row.
TEST(EditingKeysScreen, RemovingAWrappedLineBlanksBothRows) {
    const std::string prompt = "What are you going to bring? ";
    // Esc and Ctrl+End, each with its twin, take different routes to an empty line and have to
    // leave the same screen.
    for (const KeyText& key : {escKey, ctrl('U'), ctrlEndKey, ctrl('E')}) {
        SCOPED_TRACE(static_cast<int>(codeOf(key.back())));
        EditedLine line(40, 10, prompt);
        line.press(keyList({"abcdefghijklmnopqrst"}));
        // Makes sure the text did wrap: a to k fill columns 30 to 40, and the other nine letters
        // go to row 2.
        ASSERT_EQ(line.screen().rowText(2), "lmnopqrst");
        // Ctrl+End removes only what lies from the cursor on, so it needs the cursor at the start
        // to remove everything; Esc clears the line from where it is.
        if (key == ctrlEndKey || key == ctrl('E')) line.press(homeKey);
        line.press(key);
        EXPECT_EQ(line.text(), "");
        EXPECT_EQ(line.screen().rowText(1), "What are you going to bring?");
        // rowText would hide a difference in trailing cells, so the cell where the a stood is
        // checked by itself.
        EXPECT_EQ(line.screen().cell(1, 30), ' ');
        EXPECT_EQ(line.screen().rowText(2), "");
        EXPECT_EQ(line.screen().cursorPosition(), (Position{1, 30}));
    }
}

// When the character before the editPosition stands in the last column, the
// cursor stands in column 1 of the next row.
TEST(EditingKeysScreen, TheCursorGoesToColumnOneOfTheNextRowAfterTheLastColumn) {
    struct Step {
        KeyList keys;
        // Where the cursor stands once all keys of the step are taken.
        Position cursor;
    };
    // W = 40: the text starts in column 30, so its 11th character is in column 40.
    const Step steps[] = {
        {keyList({"abcdefghijk"}), {2, 1}},
        {keyList({leftKey}), {1, 40}},
        {keyList({rightKey}), {2, 1}},
        {keyList({homeKey}), {1, 30}},
        {keyList({endKey}), {2, 1}},
        {keyList({ctrlLeftKey}), {1, 30}},
        {keyList({ctrlRightKey}), {2, 1}},
        {keyList({"z"}), {2, 2}},
        {keyList({backspaceKey}), {2, 1}},
        {keyList({leftKey, insertKey, "!"}), {2, 1}},
        {keyList({deleteKey}), {2, 1}},
    };
    // One line serves all the steps, so each starts from what the one before left. Near the end,
    // Left goes to the k in column 40 and the inserted "!" takes that cell, pushing the k to row
    // 2; Delete then removes the k, and the text again ends exactly in the last column.
    EditedLine line(40, 10, "What are you going to bring? ");
    for (const Step& step : steps) {
        line.press(step.keys);
        EXPECT_EQ(line.screen().cursorPosition(), step.cursor) << "after \"" << line.text() << "\"";
    }
    EXPECT_EQ(line.screen().rowText(1), "What are you going to bring? abcdefghij!");
    // The z and the pushed k both stood here for a while, so an empty row shows that their cells
    // were blanked.
    EXPECT_EQ(line.screen().rowText(2), "");
    // Row 2 lies well inside the 10-row screen, so going on to it needs no scroll.
    EXPECT_EQ(line.screen().changes().now().scrolls, 0u);
}

// On the viewport's bottom row the next row does not exist yet: the viewport
// scrolls so that the cursor can stand in column 1 below the text.
TEST(EditingKeysScreen, AfterTheLastColumnOfTheBottomRowTheViewportScrolls) {
    // Row 4 is the viewport's last row on a screen of height 5. The prompt takes 8 of the 24
    // columns, so 16 characters fill the row exactly.
    EditedLine line(24, 5, "prompt> ", {4, 1});
    line.press(keyList({std::string(16, 'x')}));
    // The scroll comes as soon as the last column is filled, without waiting for a 17th character,
    // and takes the prompt's row up to row 3.
    EXPECT_EQ(line.screen().changes().now().scrolls, 1u);
    EXPECT_EQ(line.screen().rowText(3), "prompt> " + std::string(16, 'x'));
    EXPECT_EQ(line.screen().rowText(4), "");
    EXPECT_EQ(line.screen().cursorPosition(), (Position{4, 1}));
    line.press(leftKey);
    EXPECT_EQ(line.screen().cursorPosition(), (Position{3, 24}));
    line.press(rightKey);
    EXPECT_EQ(line.screen().cursorPosition(), (Position{4, 1}));
    line.press(homeKey);
    line.press(endKey);
    EXPECT_EQ(line.screen().cursorPosition(), (Position{4, 1}));
    // Left, Right, Home and End have crossed the row's edge again since, but the row below the
    // text exists by now, so the count stays at 1.
    EXPECT_EQ(line.screen().changes().now().scrolls, 1u);
    EXPECT_EQ(line.screen().rowText(5), "");  // row H is never written
}

// Moving to the end of a text that ends in the bottom row's last column
// scrolls as well, with the text drawn by an earlier group.
TEST(EditingKeysScreen, MovingToTheEndOnTheBottomRowScrolls) {
    EditedLine line(24, 5, "prompt> ", {4, 1});
    // Fifteen characters after the prompt end in column 23, so the cursor still has column 24 to
    // stand in and nothing scrolls yet.
    line.answer().enter(std::string(15, 'x'));
    // The y makes the text 16 long and fills the last column, but the cursor stays at position 1,
    // so the viewport need not scroll until a key moves it to the end.
    line.press(keyList({homeKey, insertKey, "y"}));
    EXPECT_EQ(line.screen().changes().now().scrolls, 0u);
    EXPECT_EQ(line.screen().rowText(4), "prompt> y" + std::string(15, 'x'));
    for (const KeyText& key : {endKey, ctrl('N'), ctrlRightKey, ctrl('F')}) {
        // Each of the four keys starts from position 0. The text is a single word, so Ctrl+Right
        // also goes all the way to its end.
        line.press(homeKey);
        line.press(key);
        EXPECT_EQ(line.screen().cursorPosition(), (Position{4, 1}));
    }
    // Only the first move to the end scrolled; the three after it found the row below already
    // there.
    EXPECT_EQ(line.screen().changes().now().scrolls, 1u);
}

TEST(EditingKeysScreen, APromptEndingInTheLastColumnStartsTheTextOnTheNextRow) {
    for (int row : {1, 4}) {
        SCOPED_TRACE(row);
        EditedLine line(24, 5, std::string(24, 'p'), {row, 1});
        // From row 1 the text goes to row 2. From row 4 there is no next row in the viewport, so
        // the prompt scrolls up to row 3 and the text starts in row 4.
        const int textRow = std::min(row + 1, 4);
        EXPECT_EQ(line.screen().cursorPosition(), (Position{textRow, 1}));
        line.press(keyList({"ab", leftKey}));
        EXPECT_EQ(line.screen().rowText(textRow), "ab");
        EXPECT_EQ(line.screen().rowText(textRow - 1), std::string(24, 'p'));
        EXPECT_EQ(line.screen().cursorPosition(), (Position{textRow, 2}));
    }
}

TEST(EditingKeysScreen, TheScreenKnowsWhereTheLineStartsWhileItIsEdited) {
    struct Case {
        const char* name;
        std::string before;  // written first
        int startRow;
        // On the 5 x 5 screen "ef" leaves 3 cells in row 3, and row 4 adds 5, which makes 8. In
        // the second case the text starts in column 1 of row 3, so two full rows make 10.
        std::size_t toTheBottom;  // characters that fill the viewport's rows from the start
    } cases[] = {
        {"after a prompt", "ab\ncd\nef", 3, 8},
        {"a prompt ending in the last column: the next row", "ab\ncdefg", 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(5, 5);
        screen.putText(c.before);
        // No line is being edited yet, so the screen has no row to report.
        EXPECT_EQ(screen.answerLineRow(), std::nullopt);
        {
            // The inner block bounds the line's life: the row is known from its construction on,
            // and is gone again when it is destroyed at the closing brace.
            AnswerLine line(screen);
            EXPECT_EQ(screen.answerLineRow(), c.startRow);
            line.enter(std::string(c.toTheBottom, 'x'));  // the cursor's cell is below: one scroll
            EXPECT_EQ(screen.answerLineRow(), c.startRow - 1);
            line.enter(std::string(10, 'y'));  // its first row scrolls off the top
            // Ten more characters scroll twice, which would put the start at row 0; the screen
            // reports row 1, the topmost row that still shows the line.
            EXPECT_EQ(screen.answerLineRow(), 1);
        }
        EXPECT_EQ(screen.answerLineRow(), std::nullopt);
    }
}

// ----- Small and odd screens ------------------------------------------------------------

// A line longer than the screen scrolls the prompt off the top; every key
// still keeps the invariants.
TEST(EditingKeysScreen, LongLinesOnSmallScreensKeepTheInvariants) {
    // Every seventh character is a blank, so the text is made of six-letter words and gives the
    // word keys something to stop at.
    const std::string long120 = [] {
        std::string text;
        for (int i = 0; i < 120; ++i) text += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
        return text;
    }();
    // Mixes moves, insertions and removals on a text that wraps many times. After Esc, "abc",
    // three Rights and the long text make 126 characters; "qq" writes over two of them, and of the
    // 200 w's 129 fit while the rest are refused. The line is therefore full when Enter comes.
    const KeyList edits = keyList({long120, homeKey, ctrlRightKey, "X", insertKey, "YZ", times(30, rightKey),
        tabKey, endKey, ctrlLeftKey, deleteKey, backspaceKey, times(40, leftKey), ctrlEndKey, tabKey, upKey,
        functionKey(3), homeKey, escKey, "abc", times(3, rightKey), long120, insertKey, homeKey, "qq", endKey,
        times(200, "w"), homeKey, times(300, ctrlRightKey), enterKey});
    // From roomy to extreme: at 1 x 2 only a single cell lies above row H, so the prompt and
    // nearly all of the text scroll away.
    const std::pair<int, int> sizes[] = {{24, 5}, {40, 10}, {132, 43}, {5, 3}, {1, 2}, {2, 2}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EditedLine line(width, height, "What are you going to bring? ");
        for (const KeyText& key : edits) {
            // Enter, the last key of the list, is the one that ends the line.
            if (line.press(key) != AnswerLine::Outcome::goOn) break;
            // Stops at the first broken invariant, since the hundreds of keys after it would
            // repeat the same failure.
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_EQ(line.text().size(), 255u);
        // However often the viewport scrolled, nothing may have been written to row H.
        EXPECT_EQ(line.screen().rowText(height), "");
    }
}

}  // namespace
}  // namespace carryon
