/*
 * Runs the dumb terminal output against an emulator that keeps every line as paper would, and
 * compares the two after each frame. Tests change a ConsoleState directly or through a Console fed
 * with scripted keys; DumbRig turns each frame into bytes, feeds them to the emulator and checks
 * the output row, cursor and bells against the model. Tests then compare the lines left on the
 * paper, in some cases the exact bytes, or the transcript of the same games. Scripted runs
 * normally end with EndOfRun when the keys are used up, so that exception is the expected way out.
 */
#include "terminal/dumb_terminal.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/answer_line.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "game/game.hpp"
#include "support/dumb_terminal_emulator.hpp"
#include "support/printers.hpp"
#include "support/scripted.hpp"
#include "terminal/transcript.hpp"

namespace carryon {
namespace {

using testing::DumbTerminalEmulator;
using testing::ScriptedKeyboard;
using Lines = std::vector<std::string>;
using Script = std::function<void(ScriptedKeyboard&)>;

const std::string prompt = "What are you going to bring? ";
const std::string promptShown = "What are you going to bring?";  // as a line, its blank trimmed
const KeyText backspace = charKey(keys::backspace);
const KeyText home = scanKey(keys::scan::home);
const KeyText end = scanKey(keys::scan::end);
const KeyText left = scanKey(keys::scan::left);
const KeyText del = scanKey(keys::scan::del);
const KeyText insert = scanKey(keys::scan::insert);
const KeyText escape = charKey(keys::escape);

// A dumb terminal following a screen, and the terminal it writes to. After
// every frame the terminal must show what it can of the model: the row of
// the output position on its current line (all but the last column), the
// cursor at the output position, every bell.
class DumbRig final : public Display {
public:
    DumbRig(ConsoleState& screen, int columns, bool utf8 = true)
        : dumb(screen, utf8, columns), paper(columns, utf8), glyphs_(glyphTable(utf8)), columns_(columns) {}

    void present(const ConsoleState& screen) override { frame(screen); }

    // Each frame is checked right after it is fed, so a failure points to the frame that caused
    // it. The bytes are returned for tests that look at one frame's output alone.
    std::string frame(const ConsoleState& screen) {
        std::string out;
        dumb.frame(screen, out);
        feed(out);
        check(screen);
        return out;
    }
    // The closing bytes are fed but not checked against the model; callers compare the lines on
    // the paper instead.
    std::string finish(const ConsoleState& screen) {
        std::string out;
        dumb.finish(screen, out);
        feed(out);
        return out;
    }
    // The lines so far without the last one when it is empty: the rows as a
    // transcript has them.
    Lines rows() const {
        Lines lines = paper.lines();
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    DumbTerminal dumb;
    DumbTerminalEmulator paper;
    std::string bytes;  // everything written so far

private:
    void feed(const std::string& out) {
        bytes += out;
        paper.feed(out);
        // A fatal assertion needs a function returning void, which is why feeding is kept apart
        // from frame() and finish(). It leaves only this function, so the caller still goes on to
        // its next step.
        ASSERT_TRUE(paper.faults().empty())
            << paper.faults().front() << " in " << ::testing::PrintToString(out);
    }
    void check(const ConsoleState& screen) {
        const Position at = screen.cursorPosition();
        // Both sides count bells from the start of the run, so a bell that is lost or rung twice
        // in any frame shows up here and in every later frame.
        EXPECT_EQ(paper.bells(), static_cast<int>(screen.changes().now().bells));
        // After a full row the output position is one past the width, for example column 41 of 40.
        // A terminal no wider than the model has then already wrapped, so the finished row is the
        // line above the cursor.
        if (at.column > screen.width() && screen.width() >= columns_) {
            // The row is done: the cursor waits on the next line.
            EXPECT_EQ(paper.column(), 1);
            EXPECT_EQ(paper.line(paper.currentLine() - 1), shownText(screen, at.row, columns_));
            return;
        }
        // On a terminal narrower than the model the output position can lie beyond the right edge;
        // the cursor is then expected in the last column.
        EXPECT_EQ(paper.column(), std::min(at.column, columns_))
            << "output position " << ::testing::PrintToString(at);
        // The terminal's last column is left out because writing it would wrap the line. A model
        // 20 wide is compared in 19 columns on a terminal of 20, but in all 20 on one of 30.
        const int limit = std::min(screen.width(), columns_ - 1);
        for (int column = 1; column <= limit; ++column)
            EXPECT_EQ(paper.cell(column), glyphs_[screen.cell(at.row, column)]) << "column " << column;
    }
    std::string shownText(const ConsoleState& screen, int row, int columns) const {
        std::string text;
        for (int column = 1; column <= std::min(screen.width(), columns); ++column)
            text += glyphs_[screen.cell(row, column)];
        // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
        // erased and the result is empty.
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    std::array<std::string, 256> glyphs_;
    int columns_;
};

struct DumbFixture {
    // With columns left at 0 the terminal is as wide as the model.
    explicit DumbFixture(int width = 80, int height = 25, int columns = 0)
        : screen(width, height), rig(screen, columns > 0 ? columns : width) {}
    // The order of these members matters: rig and console are built with references to the members
    // above them, and members are initialised in the order they are declared.
    ConsoleState screen;
    ScriptedKeyboard keyboard;
    DumbRig rig;
    Console console{screen, keyboard, rig};

    // The prompt and an answer line edited until the script runs out: the
    // terminal then shows what the player saw last.
    void editAfterPrompt(const Script& script) {
        // The keys must be queued before editing starts, because editAnswerLine() does not return
        // here: it reads until the script is empty and then throws. The prompt goes out first so
        // that the answer line begins right behind it.
        script(keyboard);
        screen.putText(prompt);
        EXPECT_THROW(console.editAnswerLine(), EndOfRun);
    }
};

TEST(DumbTerminal, AnswerLineShowsAsItIsTyped) {
    // The prompt takes 29 columns, so typing starts in column 30 and "ac" leaves the cursor in
    // column 32. At width 40 the eleven letters a to k fill the first row and l goes to the next
    // line. The terminal cannot move back up, so an edit that returns to the first row prints that
    // row again below, which is why some cases list the prompt twice.
    struct Case {
        const char* name;
        int width;
        Script script;
        Lines lastLines;  // the terminal's last lines
        int column;       // its cursor column
    } cases[] = {
        // clang-format off
        {"a, b, Backspace, c", 80, [](auto& k) { k.typeSlowly("ab"); k.keys({backspace}); k.typeSlowly("c"); },
         {prompt + "ac"}, 32},
        {"typed ahead", 80, [](auto& k) { k.typeAhead("abc"); }, {prompt + "abc"}, 33},
        {"Home, then typed over", 80, [](auto& k) { k.typeSlowly("abc"); k.keys({home}); k.typeSlowly("x"); },
         {prompt + "xbc"}, 31},
        {"inserted in the middle", 80,
         [](auto& k) { k.typeSlowly("abd"); k.keys({left}); k.keys({insert}); k.typeSlowly("c"); },
         {prompt + "abcd"}, 33},
        {"Delete in the middle closes the gap", 80,
         [](auto& k) { k.typeSlowly("abcd"); k.keys({left}); k.keys({left}); k.keys({del}); },
         {prompt + "abd"}, 32},
        {"Escape rubs the line out", 80, [](auto& k) { k.typeSlowly("abc"); k.keys({escape}); }, {promptShown}, 30},
        {"wrapped at the right edge", 40, [](auto& k) { k.typeSlowly("abcdefghijklmn"); },
         {prompt + "abcdefghijk", "lmn"}, 4},
        {"the last column typed: the cursor waits on the next line", 40,
         [](auto& k) { k.typeSlowly("abcdefghijk"); }, {prompt + "abcdefghijk", ""}, 1},
        {"Backspace across the wrap shows the row again", 40,
         [](auto& k) { k.typeSlowly("abcdefghijkl"); k.keys({backspace}); k.keys({backspace}); k.keys({backspace}); },
         {prompt + "abcdefghijk", prompt + "abcdefghi"}, 39},
        {"Left from column 1 goes up: the last column is not shown under the cursor", 40,
         [](auto& k) { k.typeSlowly("abcdefghijkl"); k.keys({left}); k.keys({left}); },
         {prompt + "abcdefghijk", "l", prompt + "abcdefghij"}, 40},
        {"Home on a wrapped line, then End", 40,
         [](auto& k) { k.typeSlowly("abcdefghijklmn"); k.keys({home}); k.keys({end}); },
         {prompt + "abcdefghijk", "lmn", prompt + "abcdefghijk", "lmn"}, 4},
        {"typed over after Home on a wrapped line", 40,
         [](auto& k) { k.typeSlowly("abcdefghijklmn"); k.keys({home}); k.typeSlowly("XY"); },
         {prompt + "abcdefghijk", "lmn", prompt + "XYcdefghij"}, 32},
        {"Escape on a wrapped line", 40, [](auto& k) { k.typeSlowly("abcdefghijklmn"); k.keys({escape}); },
         {prompt + "abcdefghijk", "", promptShown}, 30},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DumbFixture f(c.width);
        f.editAfterPrompt(c.script);
        const Lines lines = f.rig.paper.lines();
        ASSERT_GE(lines.size(), c.lastLines.size());
        // Only the end of the paper is compared, since rows printed earlier stay above it.
        EXPECT_EQ(
            Lines(lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()), lines.end()), c.lastLines);
        // Lines are numbered from 0, so this says that the cursor is on the last line.
        EXPECT_EQ(f.rig.paper.currentLine() + 1, lines.size());
        EXPECT_EQ(f.rig.paper.column(), c.column);
    }
}

TEST(DumbTerminal, EditsCostTheClassicBytes) {
    // The two Home cases lie on either side of a trade: going back over 3 letters takes 3
    // backspaces, but over 40 letters it would take 40, while a carriage return and the 29
    // characters of the prompt take 30 bytes.
    struct Case {
        const char* name;
        Script script;
        std::string bytes;  // after the prompt
    } cases[] = {
        // clang-format off
        {"Backspace rubs out with BS, blank, BS", [](auto& k) { k.typeSlowly("ab"); k.keys({backspace}); },
         "ab\b \b"},
        {"Left is one BS", [](auto& k) { k.typeSlowly("ab"); k.keys({left}); }, "ab\b"},
        {"Home near the prompt backs up", [](auto& k) { k.typeSlowly("abc"); k.keys({home}); }, "abc\b\b\b"},
        {"Home far from it starts again from column 1",
         [](auto& k) { k.typeAhead(std::string(40, 'x')); k.keys({home}); }, std::string(40, 'x') + "\r" + prompt},
        {"End writes the cells it passes again", [](auto& k) { k.typeSlowly("abc"); k.keys({home}); k.keys({end}); },
         "abc\b\b\babc"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DumbFixture f;
        f.editAfterPrompt(c.script);
        EXPECT_EQ(f.rig.bytes, prompt + c.bytes);
    }
}

// Lines of the transcript `bytes`.
Lines transcriptLines(const std::string& bytes) {
    Lines lines;
    std::size_t start = 0;
    // Each line is the text before a newline; text after the last newline is dropped, so the
    // transcript has to be finished before it is split.
    for (auto at = bytes.find('\n'); at != std::string::npos; start = at + 1, at = bytes.find('\n', start))
        lines.push_back(bytes.substr(start, at - start));
    return lines;
}

// The keys of two games: a refusal after a "Redo from start" and an edit,
// then Y, a won game on any destination (one answer per letter), and N.
void scriptTwoGames(ScriptedKeyboard& keyboard) {
    keyboard.typeSlowly("y").typeSlowly("a,b\r").typeSlowly("ab");
    keyboard.keys({backspace});
    keyboard.typeSlowly("c\r").typeSlowly("y");
}

struct GameRun {
    Lines rows;  // what the terminal showed, or the transcript
    int frames;
};

// A transcript as the display, written at every wait.
class TranscriptDisplay final : public Display {
public:
    explicit TranscriptDisplay(const ConsoleState& screen) : transcript(screen, false) {}
    void present(const ConsoleState& screen) override { transcript.frame(screen, bytes); }
    Transcript transcript;
    std::string bytes;
};

// The same run of games with the transcript as its output.
Lines transcriptOfGames(int width, int height) {
    ConsoleState screen(width, height);
    ScriptedKeyboard keyboard;
    TranscriptDisplay display(screen);
    Console console(screen, keyboard, display);
    scriptTwoGames(keyboard);
    // The clock readings must be the same as in the terminal's run. They decide the seeds and so
    // the destinations, and with others the two outputs could differ for reasons that have nothing
    // to do with the display.
    testing::FixedClock clock({0.25f, 0.5f});
    RandomSource random;
    try {
        // The run ends by exception when the keys are used up. It is caught here because the
        // transcript still has to be finished before its lines can be read.
        runGame(console, clock, random);
    } catch (const EndOfRun&) {}
    display.transcript.finish(screen, display.bytes);
    return transcriptLines(display.bytes);
}

TEST(DumbTerminal, WholeGamesShowAsTheTranscriptHasThem) {
    struct Case {
        int width, height, columns;
    } cases[] = {
        {80, 25, 80},
        {20, 5, 20},
        {20, 5, 30},
        {1, 2, 1},
        {3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height << " on " << c.columns);
        DumbFixture f(c.width, c.height, c.columns);
        scriptTwoGames(f.keyboard);
        testing::FixedClock clock({0.25f, 0.5f});
        RandomSource random;
        EXPECT_THROW(runGame(f.console, clock, random), EndOfRun);
        f.rig.finish(f.screen);
        const Lines expected = transcriptOfGames(c.width, c.height);
        // Guards against a comparison of two nearly empty outputs, which would pass without
        // showing anything.
        EXPECT_GT(expected.size(), 5u);
        EXPECT_EQ(f.rig.rows(), expected);
    }
}

TEST(DumbTerminal, BreakTextsFollowTheTypedText) {
    DumbFixture f;
    // Ctrl+C breaks off the answer, and the k is the key that "Hit any key" waits for.
    f.keyboard.typeSlowly("ab").keys({charKey(keys::ctrlC)}).typeSlowly("k");
    f.screen.putText(prompt);
    EXPECT_THROW(f.console.editAnswerLine(), EndOfRun);
    f.rig.finish(f.screen);
    EXPECT_EQ(f.rig.paper.lines(), (Lines{prompt + "ab*Break*", "Hit any key to return to system", ""}));
}

// A row that fills the terminal's width, the output position waiting past
// its last column while frames go by (the break's "Hit any key to return to
// system" on a terminal of 31 columns): the terminal has wrapped below it,
// and the row stays shown once.
TEST(DumbTerminal, ARowFinishedInTheLastColumnIsShownOnceWhileFramesGoBy) {
    for (int frames : {1, 3}) {
        SCOPED_TRACE(frames);
        ConsoleState screen(5, 4);
        DumbRig rig(screen, 5);
        screen.putText("abcde");
        // Repeating the frame without any change must add nothing. The terminal has already
        // wrapped after "abcde", so the line end that follows must not bring a second, empty line
        // either.
        for (int i = 0; i < frames; ++i) rig.frame(screen);
        screen.lineEnd();
        rig.finish(screen);
        EXPECT_EQ(rig.paper.lines(), (Lines{"abcde", ""}));
    }
    // At 31 columns both rows are exactly full: the prompt's 29 characters with "a*", and the 31
    // characters of "Hit any key to return to system".
    DumbFixture f(31, 25);
    f.keyboard.typeSlowly("a").keys({charKey(keys::ctrlC)}).typeSlowly("k");
    f.screen.putText(prompt);
    EXPECT_THROW(f.console.editAnswerLine(), EndOfRun);
    f.rig.finish(f.screen);
    EXPECT_EQ(f.rig.paper.lines(), (Lines{prompt + "a*", "Break*", "Hit any key to return to system", ""}));
}

TEST(DumbTerminal, ClearStartsAfreshOnANewLine) {
    struct Case {
        const char* name;
        std::function<void(ConsoleState&)> before;  // then a frame, a clear and "x"
        Lines lines;
    } cases[] = {
        {"in the middle of a row", [](ConsoleState& s) { s.putText("abc"); }, {"abc", "x"}},
        {"at the start of a row: no empty line", [](ConsoleState& s) { s.writeLine("abc"); }, {"abc", "x"}},
        {"a blank screen", [](ConsoleState&) {}, {"x"}},
        {"rows below the output position go out too",
            [](ConsoleState& s) {
                s.putText("abc\ndef");
                s.moveCursor(1, 2);
            },
            {"abc", "def", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(10, 5);
        DumbRig rig(screen, 10);
        c.before(screen);
        // This frame puts the old rows on the paper before the clear, so the cases show how the
        // clear itself separates them from "x".
        rig.frame(screen);
        screen.clearScreen();
        screen.putText("x");
        rig.frame(screen);
        EXPECT_EQ(rig.paper.lines(), c.lines);
    }
}

TEST(DumbTerminal, RowsThatScrollOffBetweenFramesAreNotLost) {
    ConsoleState screen(6, 3);
    DumbRig rig(screen, 6);
    rig.frame(screen);
    // Five lines on a screen of three rows: "one" and "two" have scrolled out of the model before
    // the next frame, which still has to print them.
    screen.putText("one\ntwo\nthree\nfour\nfive");
    rig.frame(screen);
    screen.putText("\nsix");
    // No frame comes between "six" and the clear, so that row is gone from the screen by the time
    // the terminal is next told anything. It must be printed all the same.
    screen.clearScreen();
    screen.putText("seven");
    rig.frame(screen);
    EXPECT_EQ(rig.paper.lines(), (Lines{"one", "two", "three", "four", "five", "six", "seven"}));
}

TEST(DumbTerminal, TerminalWiderOrNarrowerThanTheModel) {
    struct Case {
        int columns;
        Lines lines;
    } cases[] = {
        {12, {"abcdefgh", "ij"}},  // a full row needs its own line end
        {8, {"abcdefgh", "ij"}},   // the terminal's own wrap ends it
        {5, {"abcde", "ij"}},      // the top-left part of each row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        ConsoleState screen(8, 4);
        DumbRig rig(screen, c.columns);
        // At width 8 the model breaks this into "abcdefgh" and "ij". On 5 columns the first row
        // loses f, g and h; they do not run on into a line of their own.
        screen.putText("abcdefghij");
        rig.frame(screen);
        EXPECT_EQ(rig.paper.lines(), c.lines);
    }
}

TEST(DumbTerminal, AfterInvalidateTheRowsThatMayChangeAreShownAgainOnANewLine) {
    struct Case {
        const char* name;
        bool editing;
        Lines lines;
    } cases[] = {
        {"the row of the output position", false, {"done", "ab", "ab", "abcdefghijklmnopqrst", "uv", "uv"}},
        {"an answer line from its first row", true,
            {"done", "ab", "ab", "abcdefghijklmnopqrst", "uv", "abcdefghijklmnopqrst", "uv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(20, 8);
        DumbRig rig(screen, 20);
        screen.writeLine("done");
        screen.putText("ab");
        rig.frame(screen);
        // From here on the terminal's contents count as unknown, so the next frame prints "ab" a
        // second time, on a new line. "done", a finished row above, is not repeated.
        rig.dumb.invalidate(20, 8);
        rig.frame(screen);
        screen.putText("\n");
        std::optional<AnswerLine> line;
        // The answer line has to be opened before the text is put, so that it starts in the row of
        // the first 20 letters. That makes both rows editable, and after the second invalidate
        // both are printed again instead of "uv" alone.
        if (c.editing) line.emplace(screen);
        screen.putText("abcdefghijklmnopqrstuv");
        rig.frame(screen);
        rig.dumb.invalidate(20, 8);
        rig.frame(screen);
        EXPECT_EQ(rig.paper.lines(), c.lines);
    }
}

TEST(DumbTerminal, BellsAndGlyphsAsTheRendererWritesThem) {
    struct Case {
        bool utf8;
        std::string shown;
    } cases[] = {{true, "a\u263a\u00e9"}, {false, "a??"}};
    for (const Case& c : cases) {
        ConsoleState screen(10, 3);
        DumbRig rig(screen, 10, c.utf8);
        // The bytes 0x01 and 0x82 are a smiling face and an accented e in code page 437. Without
        // UTF-8 each is shown as a question mark and still takes one column.
        screen.putText("a\x01\x82");
        screen.beep();
        screen.beep();
        const std::string out = rig.frame(screen);
        EXPECT_EQ(rig.paper.line(0), c.shown);
        // Two beeps between frames must stay two bells, and they come after the frame's text.
        EXPECT_EQ(out.substr(out.size() - 2), "\a\a");
    }
}

// Random output and answer line editing on all sizes: after every frame the
// terminal shows the output row and the cursor (DumbRig's checks), and it
// is never sent a byte whose effect differs between dumb terminals.
class RandomWork {
public:
    RandomWork(ConsoleState& screen, unsigned seed) : screen_(screen), random_(seed) {}

    void step() {
        // An open answer line is edited in five steps out of six, so edits build on each other.
        // Otherwise it is dropped and plain output follows, even if the line was never finished.
        if (line_ && chance(5, 6)) {
            edit();
            return;
        }
        line_.reset();
        switch (pick(8)) {
        case 0: screen_.putText(text()); break;
        case 1: screen_.writeText(text()); break;
        case 2: screen_.writeLine(text()); break;
        case 3:
            // A clear happens in only 1 of 32 output steps, which leaves text time to fill the
            // screen and scroll.
            if (chance(1, 4)) screen_.clearScreen();
            break;
        case 4: screen_.beep(); break;
        default: line_.emplace(screen_); break;
        }
    }
    // Gives 0 to n - 1, so n must be at least 1. Since the generator is seeded per case, the same
    // seed repeats the same work.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(int in, int of) { return pick(of) < in; }

private:
    std::string text() {
        std::string t;
        // The length runs from 0 to twice the width plus 2, so a text can be empty, end exactly at
        // the right edge or wrap more than once.
        for (int i = pick(2 * screen_.width() + 3); i > 0; --i)
            t += chance(1, 20) ? '\n' : static_cast<char>('a' + pick(26));
        return t;
    }
    void edit() {
        using namespace keys;
        // clang-format off
        static const KeyText keysUsed[] = {
            backspace, left, scanKey(scan::right), home, end, del, insert, escape,
            charKey(ctrlE), charKey(tab), scanKey(scan::ctrlLeft), charKey(keys::enter)};
        // clang-format on
        if (chance(1, 2)) {
            std::string typed;
            // Usually 1 to 3 characters are typed, but one time in four up to 30, enough to wrap
            // on the narrow screens.
            for (int i = pick(chance(1, 4) ? 30 : 3) + 1; i > 0; --i)
                typed += static_cast<char>(chance(1, 8) ? ' ' : 'A' + pick(26));
            line_->enter(typed);
        } else if (line_->carryOut(keysUsed[pick(static_cast<int>(std::size(keysUsed)))]) ==
                   AnswerLine::Outcome::finished) {
            screen_.lineEnd();
            // A finished line takes no more keys, so it is closed here and the next step chooses
            // other output.
            line_.reset();
        }
    }

    ConsoleState& screen_;
    std::mt19937 random_;
    std::optional<AnswerLine> line_;
};

TEST(DumbTerminal, ShowsTheOutputRowAfterEveryFrameOfRandomWork) {
    struct Case {
        int width, height, columns;
        bool utf8;
        unsigned seed;
    } cases[] = {
        // clang-format off
        {80, 25, 80, true, 1}, {1, 2, 1, true, 2}, {2, 3, 2, true, 3}, {7, 4, 7, false, 4},
        {10, 5, 14, true, 5}, {10, 5, 6, true, 6}, {40, 3, 40, true, 7},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height << " on " << c.columns);
        ConsoleState screen(c.width, c.height);
        DumbRig rig(screen, c.columns, c.utf8);
        RandomWork work(screen, c.seed);
        // HasFailure() covers the whole test, so the work stops at the first frame that goes wrong
        // and later cases run no frames. Otherwise one error would be reported again for each
        // frame after it.
        for (int frame = 0; frame < 1500 && !::testing::Test::HasFailure(); ++frame) {
            // One to four steps go into a frame, so the terminal also has to catch up with several
            // changes at once.
            for (int steps = work.pick(4) + 1; steps > 0; --steps) work.step();
            // (One column wide, the line end that follows is not the same
            // on all terminals; the terminal would be in a state unknown anyway.)
            if (c.columns > 1 && work.chance(1, 100)) rig.dumb.invalidate(c.columns, c.height);
            rig.frame(screen);
        }
        rig.finish(screen);
    }
}

}  // namespace
}  // namespace carryon
