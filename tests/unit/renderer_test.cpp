#include "terminal/renderer.hpp"
#include "terminal/transcript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/answer_line.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "support/invariants.hpp"
#include "support/printers.hpp"
#include "support/terminal_emulator.hpp"

namespace carryon {
namespace {

using testing::TerminalEmulator;

const std::string prompt = "What are you going to bring? ";

std::size_t count(std::string_view bytes, std::string_view what) {
    std::size_t n = 0;
    for (auto at = bytes.find(what); at != std::string_view::npos; at = bytes.find(what, at + what.size()))
        ++n;
    return n;
}

// The test terminal of that size, with what the traits say the terminal
// has: a sequence the renderer may not send there is a fault.
TerminalEmulator terminalFor(const TerminalTraits& traits, int columns, int rows) {
    std::optional<testing::OwnLanguage> language;
    if (const auto& own = traits.entryStrings)
        language = testing::OwnLanguage{.clear = own->clear,
            .eraseLine = traits.eraseLine,
            .enterInsert = traits.enterInsert,
            .exitInsert = traits.exitInsert,
            .hideCursor = own->hideCursor,
            .showCursor = own->showCursor};
    return TerminalEmulator(columns, rows, traits.utf8,
        {.insertDelete = traits.insertDelete,
            .saveRestore = traits.saveRestore,
            .lateWrap = traits.lateWrap,
            .insertMode = !traits.enterInsert.empty(),
            .moveInInsert = traits.moveInInsert,
            .eraseLine = !traits.eraseLine.empty()},
        language);
}

// Whether the terminal can hide its cursor: where it cannot, the cursor
// stands at the output position after every frame.
bool hidesCursor(const TerminalTraits& traits) {
    return !traits.entryStrings || !traits.entryStrings->hideCursor.empty();
}

// A screen model, a renderer for it and the terminal it writes to.
struct Rig {
    explicit Rig(int width = 80, int height = 25, const TerminalTraits& traits = {})
        : screen(width, height), renderer(traits, width, height),
          terminal(terminalFor(traits, width, height)), glyphs(glyphTable(traits.utf8)),
          hides(hidesCursor(traits)) {}

    std::string frame() {
        std::string out;
        renderer.frame(screen, out);
        terminal.feed(out);
        return out;
    }
    std::string finish() {
        std::string out;
        renderer.finish(screen, out);
        terminal.feed(out);
        return out;
    }

    // The terminal shows the model cell for cell, and the cursor stands at
    // the output position when it is shown.
    ::testing::AssertionResult showsModel() const {
        const std::string broken = testing::showsModel(
            terminal, screen, glyphs, screen.cursorStyle() != CursorStyle::hidden || !hides);
        if (broken.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << broken;
    }

    ConsoleState screen;
    Renderer renderer;
    TerminalEmulator terminal;
    std::array<std::string, 256> glyphs;
    bool hides;
};

// The screen as the game leaves it at its first wait.
void announce(ConsoleState& screen) {
    screen.clearScreen();
    screen.writeText("I am going to ");
    screen.writeText("Peru");
    screen.writeLine("! Do you want to come with me? (Y/N)");
}

TEST(Renderer, FirstFrameSetsTheRegionClearsWritesAndHidesTheCursor) {
    Rig rig;
    announce(rig.screen);
    const std::string out = rig.frame();
    const auto text = out.find("I am going to Peru! Do you want to come with me? (Y/N)");
    ASSERT_NE(text, std::string::npos);
    EXPECT_LT(out.find("\x1b[?25l"), text);
    EXPECT_LT(out.find("\x1b[1;24r"), text);
    EXPECT_LT(out.find("\x1b[2J"), text);
    EXPECT_EQ(count(out, "\x1b[?25h"), 0u);
    EXPECT_TRUE(rig.showsModel());
    EXPECT_TRUE(rig.terminal.shapes().empty());
    EXPECT_EQ(rig.frame(), "");  // nothing changed, nothing written
}

TEST(Renderer, FirstFrameClearsEvenWhenTheModelWasNotCleared) {
    Rig rig(20, 6);
    rig.terminal.scramble("#");
    rig.screen.putText("abc");
    rig.frame();
    EXPECT_TRUE(rig.showsModel());
}

// The prompt on the screen and an answer line after it, the cursor shown.
struct EditRig : Rig {
    explicit EditRig(int width = 80, int height = 25, const TerminalTraits& traits = {})
        : Rig(width, height, traits) {
        announce(screen);
        screen.putText(prompt);
        line.emplace(screen);
        waitForKey();
    }
    // The cursor as the editor shows it while it waits for a key.
    std::string waitForKey() {
        screen.setCursorStyle(line->line().insertMode ? CursorStyle::halfBlock : CursorStyle::underline);
        return frame();
    }
    std::optional<AnswerLine> line;
};

// Each echo shows the character where the cursor waits and costs no more
// than its glyph's bytes.
TEST(Renderer, EchoAtTheEndOfTheLineCostsTheGlyphOnly) {
    struct Case {
        const char* name;
        std::string typed;
        bool utf8;
        std::string glyph;  // as the terminal shows it
    } cases[] = {
        {"a letter", "p", true, "p"},
        {"a blank", " ", true, " "},
        {"code 130 in UTF-8", "\x82", true, "\u00e9"},  // e acute
        {"code 1 in UTF-8", "\x01", true, "\u263a"},    // the smiley
        {"a letter in another locale", "a", false, "a"},
        {"code 130 in another locale", "\x82", false, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(80, 25, {c.utf8, CursorShapes::xterm});
        for (int i = 0; i < 5; ++i) {
            rig.line->enter(c.typed);
            const std::string out = rig.waitForKey();
            EXPECT_LE(out.size(), c.glyph.size()) << ::testing::PrintToString(out);
            EXPECT_EQ(rig.terminal.cell(2, 30 + i), c.glyph);
            EXPECT_TRUE(rig.showsModel());
        }
    }
}

TEST(Renderer, InsertingBeforeAFortyCharacterTailCostsLittleMoreThanTheTail) {
    EditRig rig;
    rig.line->enter(std::string(10, 'h') + std::string(40, 't'));
    rig.waitForKey();
    for (int i = 0; i < 40; ++i) rig.line->carryOut(scanKey(keys::scan::left));
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    rig.line->enter("x");
    const std::string out = rig.waitForKey();
    EXPECT_LT(out.size(), 60u) << ::testing::PrintToString(out);
    EXPECT_TRUE(rig.showsModel());
}

// How many insert and delete character sequences the bytes hold.
int shiftsIn(std::string_view bytes) {
    int n = 0;
    for (auto at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 2)) {
        auto end = bytes.find_first_not_of("0123456789", at + 2);
        if (end != std::string_view::npos && (bytes[end] == '@' || bytes[end] == 'P')) ++n;
    }
    return n;
}

// The letters A to Z over and over: every cell of such a tail changes when
// it moves by a column.
std::string alphabet(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

// An answer line of `typed` with the cursor brought back `back` characters,
// insert mode on or off; then `keys` and `entered` go into one frame, which
// writes at most `budget` bytes.
struct EditCase {
    const char* name;
    int width, height;
    std::string typed;
    int back;
    bool insert;
    std::vector<KeyText> keys;
    std::string entered;
    std::size_t budget;
    TerminalTraits traits = {};
    bool shifts = true;  // whether the frame may insert or delete characters
};

std::string editFrame(EditRig& rig, const EditCase& c) {
    rig.line->enter(c.typed);
    rig.waitForKey();
    for (int i = 0; i < c.back; ++i) rig.line->carryOut(scanKey(keys::scan::left));
    if (c.insert) rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    for (const KeyText& key : c.keys) rig.line->carryOut(key);
    if (!c.entered.empty()) rig.line->enter(c.entered);
    return rig.waitForKey();
}

const TerminalTraits vt{.saveRestore = true, .lateWrap = true};
const TerminalTraits lateWrapOnly{.lateWrap = true};
const TerminalTraits saveOnly{.saveRestore = true};
// As xterm's description has it: insert mode that the cursor may move in,
// erase to the end of the row, a line feed that scrolls the screen.
const TerminalTraits xtermLike{.saveRestore = true,
    .lateWrap = true,
    .enterInsert = "\x1b[4h",
    .exitInsert = "\x1b[4l",
    .moveInInsert = true,
    .eraseLine = "\x1b[K",
    .lineFeedScrolls = true};
// Insert mode without mir, and without insert and delete character.
const TerminalTraits insertOnly{.insertDelete = false, .enterInsert = "\x1b[4h", .exitInsert = "\x1b[4l"};

// vt52's cursor addressing: ESC Y, the row and the column plus 31.
std::string vt52Address(int row, int column) {
    return std::string("\x1bY") + static_cast<char>(31 + row) + static_cast<char>(31 + column);
}
// Terminals that speak a language of their own, as vt52 does (and, with
// cursor hiding and insert mode, as wy50 does).
const TerminalTraits vt52{.shapes = CursorShapes::none,
    .insertDelete = false,
    .eraseLine = "\x1bK",
    .lineFeedScrolls = true,
    .entryStrings = EntryStrings{.cursorAddress = vt52Address, .clear = "\x1bH\x1bJ"}};
const TerminalTraits vt52Inserting{.shapes = CursorShapes::none,
    .insertDelete = false,
    .enterInsert = "\x1bq",
    .exitInsert = "\x1br",
    .moveInInsert = true,
    .eraseLine = "\x1bT",
    .entryStrings = EntryStrings{
        .cursorAddress = vt52Address, .clear = "\x1b+", .hideCursor = "\x1b`0", .showCursor = "\x1b`1"}};
// And one with nothing but cursor addressing: it is cleared row by row.
const TerminalTraits vt52Bare{.shapes = CursorShapes::none,
    .insertDelete = false,
    .entryStrings = EntryStrings{.cursorAddress = vt52Address, .clear = ""}};

// The terminal shows the edit in about as few bytes as the edit changed
// cells, whatever the rows, the wrap and the terminal's abilities; the test
// terminal faults any sequence those abilities do not allow.
TEST(Renderer, EditsInsideALineShiftTheTailAndWriteOnlyWhatChanged) {
    using namespace keys;
    const KeyText del = scanKey(scan::del), backspace = charKey(keys::backspace);
    const std::string tail = std::string(5, 'h') + alphabet(40);
    // clang-format off
    const EditCase cases[] = {
        // On one row; the prompt ends in column 29 of row 2.
        {"a letter inserted", 80, 25, tail, 40, true, {}, "x", 4},
        {"three letters inserted at once", 80, 25, tail, 40, true, {}, "xyz", 7},
        {"Delete", 80, 25, tail, 40, false, {del}, "", 3},
        {"Delete twice at once", 80, 25, tail, 40, false, {del, del}, "", 4},
        {"Backspace", 80, 25, tail, 40, false, {backspace}, "", 4},
        {"a letter typed over", 80, 25, tail, 40, false, {}, "x", 1},
        {"without insert and delete character: rewritten", 80, 25, tail, 40, true, {}, "x", 46,
         {true, CursorShapes::xterm, false}},
        // A tail over three rows of 40 columns: row 3 from column 30, rows 4
        // and 5. The cell that crosses each row boundary is written once.
        {"a letter inserted before a wrapped tail", 40, 10, alphabet(60), 60, true, {}, "x", 23},
        {"Delete before a wrapped tail", 40, 10, alphabet(60), 60, false, {del}, "", 36},
        // The edit position in the last column of row 3.
        {"a letter inserted in the last column", 40, 10, alphabet(20), 10, true, {}, "x", 10},
        {"Delete in the last column", 40, 10, alphabet(20), 10, false, {del}, "", 15},
        // More cells inserted than stay on the row from the first changed
        // one are rewritten, never shifted: tmux shows such a shift wrongly.
        {"five blanks inserted eight cells from the edge", 40, 10, alphabet(8), 5, true, {}, "     ", 21, {},
         false},
        // The line grows onto the row below the viewport: the viewport
        // scrolls in the same frame, the rows shift after it.
        {"an insert that scrolls", 40, 5, alphabet(50), 50, true, {}, "xy", 30},
        // Where the terminal saves and restores the cursor and keeps it in
        // the last column with the wrap pending, CR LF follows a last
        // column and the cursor comes back by restoring it.
        {"late wrap and save: Delete before a tail over 3 rows", 40, 10, alphabet(60), 60, false, {del}, "", 29, vt},
        {"late wrap only: Delete before a tail over 3 rows", 40, 10, alphabet(60), 60, false, {del}, "", 32,
         lateWrapOnly},
        {"save only: Delete before a tail over 3 rows", 40, 10, alphabet(60), 60, false, {del}, "", 33, saveOnly},
        {"late wrap and save: Delete before a tail over 2 rows", 40, 10, alphabet(30), 30, false, {del}, "", 18, vt},
        {"late wrap and save: Backspace before a tail over 3 rows", 40, 10, alphabet(60), 59, false, {backspace}, "",
         30, vt},
        {"late wrap and save: Backspace before a tail over 2 rows", 40, 10, alphabet(30), 29, false, {backspace}, "",
         19, vt},
        {"late wrap and save: a letter inserted before a tail over 3 rows", 40, 10, alphabet(60), 60, true, {}, "x",
         21, vt},
        {"late wrap and save: Delete in the last column", 40, 10, alphabet(20), 10, false, {del}, "", 10, vt},
        {"late wrap and save: Backspace after the last column", 40, 10, alphabet(20), 9, false, {backspace}, "", 17,
         vt},
        {"late wrap and save: an insert that scrolls", 40, 5, alphabet(50), 50, true, {}, "xy", 29, vt},
        {"late wrap and save: Delete on a line ending on the viewport's bottom row", 40, 5, alphabet(50), 50, false,
         {del}, "", 18, vt},
        // In insert mode, which the cursor may move in and which stays on
        // while the cursor waits in the insert look: a key typed before a
        // tail costs its glyph, and on each further row the glyph that
        // crosses into it.
        {"insert mode: a letter inserted", 80, 25, tail, 40, true, {}, "x", 1, xtermLike},
        {"insert mode: three letters inserted at once", 80, 25, tail, 40, true, {}, "xyz", 3, xtermLike},
        {"insert mode: a letter typed at the end", 80, 25, tail, 0, true, {}, "x", 1, xtermLike},
        {"insert mode: a letter inserted before a tail over 3 rows", 40, 10, alphabet(60), 60, true, {}, "x", 11,
         xtermLike},
        {"insert mode: Delete", 80, 25, tail, 40, true, {del}, "", 3, xtermLike},
        {"insert mode: a letter inserted in the last column", 40, 10, alphabet(20), 10, true, {}, "x", 16,
         xtermLike},
        {"insert mode: an insert that scrolls", 40, 5, alphabet(50), 50, true, {}, "xy", 26, xtermLike},
        // Without mir the mode is left before every move.
        {"insert mode without mir: a letter inserted", 80, 25, tail, 40, true, {}, "x", 9, insertOnly},
        {"insert mode without mir: a letter inserted before a tail over 3 rows", 40, 10, alphabet(60), 60, true, {},
         "x", 46, insertOnly},
        // The end of a row erased.
        {"Esc on a line over three rows", 40, 10, alphabet(60), 0, false, {charKey(keys::escape)}, "", 23, xtermLike},
        {"Ctrl+E in the middle of a row", 80, 25, tail, 40, false, {charKey(keys::ctrlE)}, "", 3, xtermLike},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.width, c.height, c.traits);
        const std::string out = editFrame(rig, c);
        EXPECT_LE(out.size(), c.budget) << ::testing::PrintToString(out);
        if (!c.shifts) {
            EXPECT_EQ(shiftsIn(out), 0) << ::testing::PrintToString(out);
        }
        EXPECT_TRUE(rig.showsModel()) << ::testing::PrintToString(out);
    }
}

// Insert mode stays on while the cursor waits in the insert look, and only
// then: the look changing, the cursor hidden for work, the hand-back and
// the bytes a signal hands back with all leave it.
TEST(Renderer, InsertModeDoesNotOutliveTheInsertLook) {
    EditRig rig(80, 25, xtermLike);
    rig.line->enter("abc");
    rig.waitForKey();
    EXPECT_FALSE(rig.terminal.inserting());
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    EXPECT_TRUE(rig.terminal.inserting());
    TerminalEmulator signalled = rig.terminal;
    signalled.feed(rig.renderer.restoreSequence());
    EXPECT_FALSE(signalled.inserting());
    EXPECT_TRUE(signalled.faults().empty());
    rig.line->enter("x");
    rig.screen.setCursorStyle(CursorStyle::hidden);  // the work after a key
    rig.frame();
    EXPECT_FALSE(rig.terminal.inserting());
    rig.waitForKey();
    EXPECT_TRUE(rig.terminal.inserting());
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    EXPECT_FALSE(rig.terminal.inserting());
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    rig.finish();
    EXPECT_FALSE(rig.terminal.inserting());
    EXPECT_TRUE(rig.terminal.faults().empty());
}

// The hand-back of a frame is published before the frame goes out, and a
// signal may cut the frame off anywhere (or discard what the terminal has
// not read yet): whatever part of it arrived, the hand-back leaves insert
// mode, shows the cursor and puts it at the output position. The frame
// here leaves insert mode first thing, the hand-back after it too.
TEST(Renderer, TheHandBackUndoesAFrameCutOffAnywhere) {
    EditRig rig(80, 25, xtermLike);
    rig.line->enter("abc");
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    ASSERT_TRUE(rig.terminal.inserting());
    rig.line->enter("x");
    rig.screen.setCursorStyle(CursorStyle::hidden);  // the work after a key
    std::string out;
    rig.renderer.frame(rig.screen, out);
    const std::string handBack = rig.renderer.restoreSequence();
    for (std::size_t cut = 0; cut <= out.size(); ++cut) {
        if (cut < out.size() && out[cut] != '\x1b') continue;  // between sequences
        TerminalEmulator terminal = rig.terminal;
        terminal.feed(out.substr(0, cut));
        terminal.feed(handBack);
        EXPECT_FALSE(terminal.inserting()) << ::testing::PrintToString(out.substr(0, cut));
        EXPECT_TRUE(terminal.cursorVisible());
        EXPECT_EQ(terminal.cursor(), rig.screen.cursorPosition());
        EXPECT_TRUE(terminal.faults().empty());
    }
}

// A terminal whose cursor addressing is not ANSI's gets its own strings and
// no CSI sequence, also in the hand-back.
TEST(Renderer, AnEntryOfItsOwnIsDrivenByItsStrings) {
    EditRig rig(40, 10, vt52Inserting);
    rig.line->enter(alphabet(50));
    rig.waitForKey();
    for (int i = 0; i < 45; ++i) rig.line->carryOut(scanKey(keys::scan::left));
    rig.line->carryOut(scanKey(keys::scan::insert));
    std::string bytes = rig.waitForKey();
    rig.line->enter("xy");
    bytes += rig.waitForKey();
    EXPECT_TRUE(rig.showsModel());
    rig.screen.lineEnd();
    rig.screen.writeLine("done");
    bytes += rig.finish();
    EXPECT_EQ(bytes.find("\x1b["), std::string::npos) << ::testing::PrintToString(bytes);
    EXPECT_NE(bytes.find("\x1bq"), std::string::npos) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(rig.terminal.faults().empty());
    EXPECT_FALSE(rig.terminal.inserting());
    EXPECT_TRUE(rig.terminal.cursorVisible());
    const Position at = rig.screen.cursorPosition();
    EXPECT_EQ(rig.terminal.cursor(), at);
    EXPECT_EQ(rig.renderer.restoreSequence(), vt52Address(at.row, at.column) + "\x1b`1");
}

TEST(Renderer, ScrollOfTheViewportCostsALineFeed) {
    Rig rig;
    for (int row = 1; row < 24; ++row)
        rig.screen.writeLine("row " + std::to_string(row) + std::string(60, '='));
    rig.screen.putText("bottom row");
    rig.frame();
    ASSERT_TRUE(rig.showsModel());

    rig.screen.lineEnd();
    rig.screen.putText("new");
    std::string out = rig.frame();
    EXPECT_EQ(count(out, "\n"), 1u);
    EXPECT_LT(out.size(), 20u) << ::testing::PrintToString(out);
    EXPECT_TRUE(rig.showsModel());

    for (int i = 0; i < 3; ++i) rig.screen.lineEnd();
    out = rig.frame();
    EXPECT_EQ(count(out, "\n"), 3u);
    EXPECT_LT(out.size(), 20u) << ::testing::PrintToString(out);
    EXPECT_TRUE(rig.showsModel());

    // More scrolls than the viewport has rows.
    for (int i = 0; i < 30; ++i) rig.screen.writeLine("x" + std::to_string(i));
    rig.frame();
    EXPECT_TRUE(rig.showsModel());
}

TEST(Renderer, ScrollsBeforeAClearAreNotReplayed) {
    Rig rig(20, 6);
    rig.screen.putText("a\nb\nc\nd\ne");
    rig.frame();
    for (int i = 0; i < 7; ++i) rig.screen.writeLine("scrolled");
    rig.screen.clearScreen();
    rig.screen.writeLine("fresh");
    const std::string out = rig.frame();
    EXPECT_EQ(count(out, "\n"), 0u) << ::testing::PrintToString(out);
    EXPECT_TRUE(rig.showsModel());
}

TEST(Renderer, EachBeepIsOneBel) {
    Rig rig(20, 5);
    rig.frame();
    rig.screen.beep();
    rig.screen.beep();
    EXPECT_EQ(rig.frame(), "\a\a");
    EXPECT_EQ(rig.frame(), "");
    rig.screen.beep();
    rig.screen.putText("x");
    EXPECT_EQ(count(rig.frame(), "\a"), 1u);
    EXPECT_EQ(rig.terminal.bells(), 3);
}

TEST(Renderer, CursorShapesForEachKindOfTerminal) {
    struct Case {
        CursorShapes shapes;
        CursorStyle style;
        std::vector<std::string> sent;  // as the terminal saw them
    } cases[] = {
        {CursorShapes::xterm, CursorStyle::underline, {"4 q"}},
        {CursorShapes::xterm, CursorStyle::halfBlock, {"2 q"}},
        {CursorShapes::linuxConsole, CursorStyle::underline, {"?2c"}},
        {CursorShapes::linuxConsole, CursorStyle::halfBlock, {"?4c"}},
        {CursorShapes::none, CursorStyle::underline, {}},
        {CursorShapes::none, CursorStyle::halfBlock, {}},
        {CursorShapes::xterm, CursorStyle::hidden, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << static_cast<int>(c.shapes) << ' ' << ::testing::PrintToString(c.style));
        Rig rig(80, 25, {true, c.shapes});
        announce(rig.screen);
        rig.frame();
        rig.screen.setCursorStyle(c.style);
        rig.frame();
        EXPECT_EQ(rig.terminal.shapes(), c.sent);
        EXPECT_TRUE(rig.showsModel());
        // Shown again in the same look: the shape is not sent again.
        rig.screen.putText("x");
        rig.screen.setCursorStyle(c.style);
        rig.frame();
        EXPECT_EQ(rig.terminal.shapes(), c.sent);
        EXPECT_TRUE(rig.showsModel());
    }
}

TEST(Renderer, SwitchingTheCursorLookSendsTheNewShape) {
    EditRig rig;
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    rig.line->carryOut(scanKey(keys::scan::insert));
    rig.waitForKey();
    EXPECT_EQ(rig.terminal.shapes(), (std::vector<std::string>{"4 q", "2 q", "4 q"}));
    EXPECT_TRUE(rig.showsModel());
}

TEST(Renderer, FinishHandsTheTerminalBack) {
    struct Case {
        const char* name;
        CursorShapes shapes;
        bool cursorShown;                      // shown at some time during the run
        std::vector<std::string> shapesAtEnd;  // sent by finish
    } cases[] = {
        {"xterm, cursor never shown: no shape reset", CursorShapes::xterm, false, {}},
        {"xterm, cursor shown", CursorShapes::xterm, true, {"0 q"}},
        {"Linux console, cursor shown", CursorShapes::linuxConsole, true, {"?0c"}},
        {"no shapes", CursorShapes::none, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(80, 25, {true, c.shapes});
        announce(rig.screen);
        if (c.cursorShown) {
            rig.screen.setCursorStyle(CursorStyle::underline);
            rig.frame();
        }
        rig.screen.writeLine("You win! Play again? (Y/N)");
        rig.frame();
        const std::size_t shapesBefore = rig.terminal.shapes().size();
        const std::string out = rig.finish();
        EXPECT_EQ(count(out, "\x1b[r"), 1u);
        EXPECT_EQ(std::vector<std::string>(
                      rig.terminal.shapes().begin() + static_cast<std::ptrdiff_t>(shapesBefore),
                      rig.terminal.shapes().end()),
            c.shapesAtEnd);
        EXPECT_TRUE(rig.terminal.cursorVisible());
        EXPECT_EQ(rig.terminal.cursor(), rig.screen.cursorPosition());
        EXPECT_TRUE(rig.terminal.faults().empty());
    }
}

TEST(Renderer, FinishInPendingWrapShowsTheCursorInTheLastColumn) {
    Rig rig(10, 5);
    rig.screen.putText("0123456789");
    rig.frame();
    rig.finish();
    EXPECT_EQ(rig.terminal.cursor(), (Position{1, 10}));
}

TEST(Renderer, RestoreSequenceHandsBackTheStateOfTheLatestFrame) {
    EditRig rig(40, 10);
    rig.line->enter("abc");
    rig.waitForKey();
    TerminalEmulator terminal = rig.terminal;
    terminal.feed(rig.renderer.restoreSequence());
    EXPECT_TRUE(terminal.faults().empty());
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_EQ(terminal.cursor(), rig.screen.cursorPosition());
    ASSERT_FALSE(terminal.shapes().empty());
    EXPECT_EQ(terminal.shapes().back(), "0 q");
}

TEST(Renderer, InvalidateRepaintsTheWholeScreen) {
    EditRig rig(40, 10);
    rig.line->enter("a long answer that wraps onto the next row of the screen");
    rig.waitForKey();
    rig.renderer.invalidate(40, 10);
    rig.terminal.scramble("#");  // the terminal was used meanwhile
    const std::string out = rig.waitForKey();
    EXPECT_EQ(count(out, "\x1b[1;9r"), 1u);
    EXPECT_EQ(count(out, "\x1b[2J"), 1u);
    EXPECT_TRUE(rig.showsModel());
}

TEST(Renderer, SmallerTerminalShowsTheTopLeftAndNeverItsBottomRightCell) {
    Rig rig(80, 25);
    for (int row = 1; row < 24; ++row)
        rig.screen.writeLine(std::string(80, static_cast<char>('a' + row % 26)));
    rig.frame();
    rig.renderer.invalidate(40, 10);
    rig.terminal = terminalFor({}, 40, 10);
    rig.screen.setCursorStyle(CursorStyle::underline);
    rig.frame();
    EXPECT_FALSE(rig.terminal.bottomRightWritten());
    for (int i = 0; i < 5; ++i) rig.screen.writeLine(std::string(80, '*'));
    rig.screen.setCursorStyle(CursorStyle::underline);
    rig.frame();
    EXPECT_FALSE(rig.terminal.bottomRightWritten());
    EXPECT_TRUE(rig.terminal.faults().empty()) << rig.terminal.faults().front();
    for (int row = 1; row <= 10; ++row)
        for (int column = 1; column <= (row == 10 ? 39 : 40); ++column)
            ASSERT_EQ(rig.terminal.cell(row, column), rig.glyphs[rig.screen.cell(row, column)])
                << row << ',' << column;
}

// Bytes fed to a test terminal of 10 columns and 3 rows, where its cursor
// ends, and whether it records a fault.
struct TerminalCase {
    const char* name;
    std::string bytes;
    Position cursor;
    bool fault;
};

void expectTerminalCases(std::initializer_list<TerminalCase> cases) {
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalEmulator terminal(10, 3);
        terminal.feed(c.bytes);
        EXPECT_EQ(terminal.cursor(), c.cursor);
        EXPECT_EQ(terminal.faults().empty(), !c.fault);
    }
}

// The test terminal itself, where the renderer's safety rests on it: the
// wrap pending in the last column, and the saved cursor.
TEST(Renderer, TestTerminalKeepsThePendingWrapAndTheSavedCursorAsXtermDoes) {
    expectTerminalCases({
        {"the cursor stays in the last column", "0123456789", {1, 10}, false},
        {"CR leaves the pending wrap on the same row", "0123456789\r", {1, 1}, false},
        {"CR LF reaches the next row", "0123456789\r\n", {2, 1}, false},
        {"CUP leaves the pending wrap", "0123456789\x1b[3;4H", {3, 4}, false},
        {"a character relying on the wrap", "0123456789x", {2, 2}, true},
        {"LF in the pending wrap", "0123456789\n", {2, 10}, true},
        {"BS in the pending wrap", "0123456789\b", {1, 9}, true},
        {"restore after save",
            "\x1b[2;3H\x1b"
            "7\x1b[H\x1b"
            "8",
            {2, 3}, false},
        {"save in the pending wrap",
            "0123456789\x1b"
            "7",
            {1, 10}, true},
        {"restore without save",
            "\x1b[2;3H\x1b"
            "8",
            {1, 1}, true},
    });
}

// The test terminal takes a UTF-8 character only whole, so that a broken one
// the renderer writes is seen and not taken in with the bytes after it.
TEST(Renderer, TestTerminalTakesOnlyWholeUtf8Characters) {
    expectTerminalCases({
        {"a whole character", "\xc3\xa9\xe2\x94\x80", {1, 3}, false},
        {"a lead byte before an ASCII one",
            "\xc3"
            "A",
            {1, 2}, true},
        {"a character cut short", "\xe2\x94", {1, 1}, true},
        {"a byte that begins no character", "\xff", {1, 1}, true},
    });
}

// ----- Random runs against the emulated terminal ------------------------------

// Random work on the model, as the console does it: writes of every kind,
// clears, moves, beeps and answer lines edited with the keys.
class RandomWork {
public:
    // With `editing`, answer lines are kept long and edited inside.
    RandomWork(Rig& rig, unsigned seed, bool editing = false) : rig_(rig), random_(seed), editing_(editing) {}

    void step() {
        ConsoleState& screen = rig_.screen;
        if (line_ && chance(editing_ ? 49 : 4, editing_ ? 50 : 5)) {
            edit();
            return;
        }
        line_.reset();
        switch (pick(9)) {
        case 0: screen.putText(text()); break;
        case 1: screen.writeText(text()); break;
        case 2: screen.writeLine(text()); break;
        case 3: screen.lineEnd(); break;
        case 4:
            if (chance(1, 4)) screen.clearScreen();
            break;
        case 5: screen.moveCursor(pick(screen.height()) + 1, pick(screen.width() + 1) + 1); break;
        case 6: screen.beep(); break;
        default: line_.emplace(screen); break;
        }
    }

    // The cursor look before a frame: shown while a line waits for a key,
    // otherwise any.
    void lookBeforeFrame() {
        ConsoleState& screen = rig_.screen;
        if (line_)
            screen.setCursorStyle(line_->line().insertMode ? CursorStyle::halfBlock : CursorStyle::underline);
        else
            screen.setCursorStyle(static_cast<CursorStyle>(pick(3)));
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(int in, int of) { return pick(of) < in; }

private:
    char character() {
        static const std::string common =
            "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,!?";
        if (chance(4, 5)) return common[static_cast<std::size_t>(pick(static_cast<int>(common.size())))];
        int code;
        do code = pick(255) + 1;
        while (code == 10 || code == 13);
        return static_cast<char>(code);
    }
    std::string text() {
        const int width = rig_.screen.width();
        std::string t;
        for (int i = pick(chance(1, 5) ? 2 * width + 3 : width / 2 + 2); i > 0; --i)
            t += chance(1, 30) ? (chance(1, 2) ? '\n' : '\r') : character();
        return t;
    }
    void edit() {
        using namespace keys;
        // clang-format off
        static const KeyText keysUsed[] = {
            charKey(backspace), scanKey(scan::left), scanKey(scan::right), scanKey(scan::home),
            scanKey(scan::end), scanKey(scan::del), scanKey(scan::insert), charKey(escape),
            charKey(ctrlE), charKey(tab), scanKey(scan::ctrlLeft), scanKey(scan::ctrlRight), charKey(enter)};
        // clang-format on
        if (chance(1, 2)) {
            std::string typed;
            for (int i = pick(chance(1, 4) ? 40 : 3) + 1; i > 0; --i) typed += character();
            line_->enter(typed);
            return;
        }
        // Editing inside the line, as often as all the other keys.
        static const KeyText insideTheLine[] = {scanKey(scan::left), scanKey(scan::home), scanKey(scan::del),
            charKey(backspace), scanKey(scan::insert)};
        const KeyText& key = chance(editing_ ? 4 : 1, 5)
                                 ? insideTheLine[pick(static_cast<int>(std::size(insideTheLine)))]
                                 : keysUsed[pick(static_cast<int>(std::size(keysUsed)))];
        if (line_->carryOut(key) == AnswerLine::Outcome::finished) {
            rig_.screen.lineEnd();  // as readAnswer does after Enter
            line_.reset();
        }
    }

    Rig& rig_;
    std::mt19937 random_;
    bool editing_;
    std::optional<AnswerLine> line_;
};

// A run of 1,500 frames of random work on a model of that size, by that
// seed, on a terminal of those traits (and of its own size, where given);
// each run once as it comes and once editing inside long answer lines.
struct RandomCase {
    int width, height;
    TerminalTraits traits;
    unsigned seed;
    int columns = 0, rows = 0;  // the terminal's size, when not the model's
};
const TerminalTraits noShifts{.insertDelete = false};
// clang-format off
const RandomCase randomCases[] = {
    {80, 25, {}, 1},
    {24, 5, {}, 2},
    {40, 10, {.shapes = CursorShapes::linuxConsole}, 3},
    {1, 2, {}, 4},
    {2, 3, {}, 5},
    {30, 4, {.utf8 = false, .shapes = CursorShapes::none}, 6},
    {40, 10, noShifts, 7},
    {40, 10, {}, 8, 30, 6},   // a smaller terminal
    {30, 8, {}, 9, 40, 12},   // a larger one
    // Terminals that save and restore the cursor and wrap late.
    {80, 25, vt, 10},
    {24, 5, vt, 11},
    {1, 2, vt, 12},
    {2, 3, vt, 13},
    {40, 10, vt, 14, 30, 6},
    {30, 8, vt, 15, 40, 12},
    {40, 10, lateWrapOnly, 16},
    {40, 10, saveOnly, 17},
    {40, 10, {.insertDelete = false, .saveRestore = true, .lateWrap = true}, 18},
    // Insert mode, erase to the end of the row, a line feed that scrolls.
    {80, 25, xtermLike, 19},
    {24, 5, xtermLike, 20},
    {2, 3, xtermLike, 21},
    {40, 10, xtermLike, 22, 30, 6},
    {30, 8, xtermLike, 23, 40, 12},
    {40, 10, insertOnly, 24},
    // Languages of their own.
    {80, 25, vt52, 25},
    {24, 5, vt52, 26},
    {1, 2, vt52, 27},
    {40, 10, vt52, 28, 30, 6},
    {40, 10, vt52Inserting, 29},
    {30, 8, vt52Inserting, 30, 40, 12},
    {40, 10, vt52Bare, 31},
    {24, 5, vt52Bare, 32, 30, 4},
};
// clang-format on

class RandomFrames : public ::testing::TestWithParam<std::tuple<RandomCase, bool>> {};

TEST_P(RandomFrames, TerminalEqualsTheModelAfterEveryFrameOfRandomWork) {
    const auto& [c, editing] = GetParam();
    SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height << " seed " << c.seed
                                      << (editing ? ", editing inside long lines" : ""));
    Rig rig(c.width, c.height, c.traits);
    if (c.columns > 0) {
        rig.renderer.invalidate(c.columns, c.rows);
        rig.terminal = terminalFor(c.traits, c.columns, c.rows);
    }
    RandomWork work(rig, c.seed, editing);
    int shifts = 0;
    // The same frames rewritten without shifts, for their cost.
    TerminalTraits rewriting = c.traits;
    rewriting.insertDelete = false;
    Renderer rewriter(rewriting, c.width, c.height);
    // And placing the cursor afresh after the last column, for theirs.
    TerminalTraits placing = c.traits;
    placing.saveRestore = placing.lateWrap = false;
    Renderer placer(placing, c.width, c.height);
    if (c.columns > 0) {
        rewriter.invalidate(c.columns, c.rows);
        placer.invalidate(c.columns, c.rows);
    }
    std::size_t bytes = 0, rewritten = 0, placed = 0, saves = 0;
    for (int frame = 0; frame < 1500; ++frame) {
        for (int steps = work.pick(4) + 1; steps > 0; --steps) work.step();
        work.lookBeforeFrame();
        const std::string out = rig.frame();
        shifts += shiftsIn(out);
        bytes += out.size();
        std::string plain;
        rewriter.frame(rig.screen, plain);
        rewritten += plain.size();
        saves += count(out, "\x1b"
                            "7");
        plain.clear();
        placer.frame(rig.screen, plain);
        placed += plain.size();
        // As the console tells the model after every frame; now and then
        // not, so that the frames also find what changed since.
        if (frame % 4 != 3) rig.screen.leftRowsTaken();
        const auto shown = rig.showsModel();
        ASSERT_TRUE(shown) << "frame " << frame << ": " << ::testing::PrintToString(out);
        ASSERT_FALSE(rig.terminal.bottomRightWritten()) << "frame " << frame;
        ASSERT_EQ(rig.terminal.bells(), static_cast<int>(rig.screen.changes().now().bells));
    }
    rig.finish();
    EXPECT_TRUE(rig.terminal.faults().empty());
    EXPECT_TRUE(rig.terminal.cursorVisible());
    // Shifts are used where the terminal has them and its right edge is
    // the model's, and only there.
    EXPECT_LE(bytes, rewritten);
    EXPECT_LE(bytes, placed);
    if (!c.traits.saveRestore) {
        EXPECT_EQ(saves, 0u);
    } else if (c.width >= 24) {
        EXPECT_GT(saves, 0u);
    }
    const bool usable = c.traits.insertDelete && c.columns <= c.width;
    if (!usable) {
        EXPECT_EQ(shifts, 0);
    } else if (c.width >= 24) {
        EXPECT_GT(shifts, 0);
    }
}

std::string randomRunName(const ::testing::TestParamInfo<RandomFrames::ParamType>& run) {
    return "Seed" + std::to_string(std::get<0>(run.param).seed) + (std::get<1>(run.param) ? "Editing" : "");
}
INSTANTIATE_TEST_SUITE_P(Renderer, RandomFrames,
    ::testing::Combine(::testing::ValuesIn(randomCases), ::testing::Bool()), randomRunName);

}  // namespace
}  // namespace carryon
