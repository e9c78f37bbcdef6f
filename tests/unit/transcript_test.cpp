/*
 * Runs the console and whole games into a Transcript and compares the text it writes with the rows
 * expected. A display that appends a frame to one growing string each time the console presents
 * its screen lets the tests look at the output midway. Text may still be held back there, so a run
 * ends with finish, which writes the rest. The transcript is built on the screen model before
 * anything is written to it, and the same model is then passed to each frame and to finish.
 */
#include "terminal/transcript.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/answer_line.hpp"
#include "console/console.hpp"
#include "console/keys.hpp"
#include "game/game.hpp"
#include "support/scripted.hpp"

namespace carryon {
namespace {

using testing::ScriptedKeyboard;
using Lines = std::vector<std::string>;

const std::string prompt = "What are you going to bring? ";

// Splits at each line feed and drops it, so "a\n\nb\n" gives "a", "", "b" and an empty string
// gives no lines.
Lines linesOf(const std::string& bytes) {
    Lines lines;
    std::size_t start = 0;
    for (auto at = bytes.find('\n'); at != std::string::npos; start = at + 1, at = bytes.find('\n', start))
        lines.push_back(bytes.substr(start, at - start));
    // After the last line feed, start is one past it and equals the size only if nothing follows.
    // Text without a line end fails the test here, and it is not among the lines returned.
    EXPECT_EQ(start, bytes.size()) << "a line without its end";
    return lines;
}

// A transcript written at every wait for a key, and the lines written by
// each wait.
class StreamedTranscript final : public Display {
public:
    StreamedTranscript(ConsoleState& screen, bool utf8 = true) : transcript(screen, utf8) {}
    void present(const ConsoleState& screen) override {
        transcript.frame(screen, bytes);
        // The whole string is split again each time, so an entry holds all lines since the start
        // of the run, not just those new at this wait.
        atWaits.push_back(linesOf(bytes));
    }
    Transcript transcript;
    std::string bytes;
    std::vector<Lines> atWaits;
};

// Members are initialized in the order declared: output needs the screen, and console needs all
// three before it, so console has to come last.
struct TranscriptFixture {
    explicit TranscriptFixture(int width = 80, int height = 25) : screen(width, height), output(screen) {}
    ConsoleState screen;
    ScriptedKeyboard keyboard;
    StreamedTranscript output;
    Console console{screen, keyboard, output};
    Lines finish() {
        output.transcript.finish(screen, output.bytes);
        return linesOf(output.bytes);
    }
};

TEST(Transcript, RowIsWrittenOnceTheOutputPositionHasLeftIt) {
    ConsoleState screen(10, 4);
    Transcript transcript(screen, true);
    std::string out;
    screen.writeLine("abc");
    screen.putText("de");
    transcript.frame(screen, out);
    EXPECT_EQ(out, "abc\n");
    // "de" and these eight letters make exactly ten, the width. The position moves to the next row
    // only when the "n" below is put, and until then the full row is held back.
    screen.putText("fghijklm");  // wraps: "defghijklm" is full, "" not yet left
    transcript.frame(screen, out);
    EXPECT_EQ(out, "abc\n");
    screen.putText("n");
    transcript.frame(screen, out);
    EXPECT_EQ(out, "abc\ndefghijklm\n");
    transcript.finish(screen, out);
    EXPECT_EQ(out, "abc\ndefghijklm\nn\n");
}

TEST(Transcript, AnswerLineBeingEditedHoldsItsRows) {
    TranscriptFixture f(20, 6);
    // The first "y" is for waitKey, which makes wait 0. Ten cells of prompt and twelve letters
    // need 22 cells on a row of 20, so "kl" wraps; Home then takes the cursor back up a row, which
    // must not release or cut the rows below.
    f.keyboard.typeSlowly("y").typeSlowly("abcdefghijkl");
    f.keyboard.keys({scanKey(keys::scan::home)}).typeSlowly("\r");
    f.screen.writeLine("before");
    f.screen.putText(prompt.substr(0, 10));
    EXPECT_EQ(f.console.waitKey(), "y");
    const Text answer = f.console.editAnswerLine();
    EXPECT_EQ(answer, "abcdefghijkl");
    // At every wait of the edit, the prompt's row and the line's rows waited.
    for (std::size_t wait = 1; wait < f.output.atWaits.size(); ++wait)
        EXPECT_EQ(f.output.atWaits[wait], (Lines{"before"})) << "wait " << wait;
    f.screen.lineEnd();
    f.screen.writeLine("after");
    EXPECT_EQ(f.finish(), (Lines{"before", prompt.substr(0, 10) + "abcdefghij", "kl", "after"}));
}

TEST(Transcript, BreakTextsAreWrittenBeforeItsKeyIsAwaited) {
    TranscriptFixture f;
    f.keyboard.typeSlowly("ab").keys({charKey(keys::ctrlC)}).typeSlowly("k");
    f.screen.putText(prompt);
    EXPECT_THROW(f.console.editAnswerLine(), EndOfRun);
    ASSERT_FALSE(f.output.atWaits.empty());
    // The last wait is for the "k". The invitation to hit a key is still the row being written
    // then, so it is missing here and comes with finish.
    EXPECT_EQ(f.output.atWaits.back(), (Lines{prompt + "ab*Break*"}));
    EXPECT_EQ(f.finish(), (Lines{prompt + "ab*Break*", "Hit any key to return to system"}));
}

TEST(Transcript, GameIsWrittenAsItIsPlayed) {
    TranscriptFixture f;
    f.keyboard.typeSlowly("y").typeSlowly("7up\r").typeSlowly("n");
    testing::FixedClock clock({0.5f});
    RandomSource random;
    runGame(f.console, clock, random);
    // The reference stays good because the game is over: finish adds to the bytes but not to
    // atWaits.
    const Lines& first = f.output.atWaits.front();
    ASSERT_EQ(first.size(), 1u);  // the announcement, at the invitation
    const std::string announcement = first[0];
    const std::string refusal = "Sorry, you're not allowed on my airplane. Try again? (Y/N)";
    EXPECT_EQ(f.output.atWaits.at(1), (Lines{announcement}));  // at the answer line
    EXPECT_EQ(f.output.atWaits.back(), (Lines{announcement, prompt + "7up", refusal}));
    EXPECT_EQ(f.finish(), (Lines{announcement, prompt + "7up", refusal}));
}

// Some games on a screen of that size, with a restart, a "Redo from start"
// and edits, their rows scrolling on small screens; the keys typed one at a
// time, so that the transcript is written at every wait, or typed ahead, so
// that it is written at a few waits and wherever the screen held a screen
// of rows that left.
std::string gamesTranscribed(int width, int height, bool typedAhead) {
    ConsoleState screen(width, height);
    ScriptedKeyboard keyboard;
    StreamedTranscript output(screen);
    Console console(screen, keyboard, output);
    // Backspace turns "ab" and "c" into "ac", and the comma makes the first answer one to be
    // redone. The 30 q's after the 29 characters of the prompt would need 59 cells, far more than
    // the 21 of a 7 by 3 screen, so the answer's own rows scroll off while it is edited.
    const std::string typed = "ya,b\rab\bc\ryzz\ry" + std::string(30, 'q');
    if (typedAhead)
        keyboard.typeAhead(typed).keys({scanKey(keys::scan::home)}).typeAhead("\r");
    else
        keyboard.typeSlowly(typed).keys({scanKey(keys::scan::home)}).typeSlowly("\r");
    testing::FixedClock clock({0.25f, 0.5f, 0.75f});
    RandomSource random;
    // The game may return or end by EndOfRun; either way finish must still run to write the rows
    // held back.
    try {
        runGame(console, clock, random);
    } catch (const EndOfRun&) {}
    output.transcript.finish(screen, output.bytes);
    return output.bytes;
}

TEST(Transcript, BytesAreTheSameWheneverTheFramesCome) {
    struct Case {
        int width, height;
    } cases[] = {{80, 25}, {20, 5}, {7, 3}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height);
        const std::string slowly = gamesTranscribed(c.width, c.height, false);
        EXPECT_EQ(gamesTranscribed(c.width, c.height, true), slowly);
        // Two empty transcripts would be equal too, so this makes sure that the games did write
        // something.
        EXPECT_GT(linesOf(slowly).size(), 6u);
    }
}

// Rows left blank are held until text follows below them. With "a\n\n\n" the position has left two
// blank rows before the frame, yet "x" comes right after "a"; in "a\n\nb\n\n" the blank row above
// "b" is kept and the one below it is dropped.
TEST(Transcript, ClearWritesTheRowsDownToTheLastOneWithText) {
    struct Case {
        const char* name;
        std::function<void(ConsoleState&)> before;  // then a frame, a clear, "x"
        Lines lines;
    } cases[] = {
        // clang-format off
        {"blank rows between rows with text stay", [](ConsoleState& s) { s.putText("a\n\nb\n\n"); },
         {"a", "", "b", "x"}},
        {"blank rows at the bottom go", [](ConsoleState& s) { s.putText("a\n\n\n"); }, {"a", "x"}},
        {"the row of the output position goes out too", [](ConsoleState& s) { s.putText("a\nb"); },
         {"a", "b", "x"}},
        {"a blank screen writes nothing", [](ConsoleState&) {}, {"x"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState screen(10, 6);
        Transcript transcript(screen, true);
        std::string out;
        c.before(screen);
        transcript.frame(screen, out);
        screen.clearScreen();
        screen.putText("x");
        transcript.frame(screen, out);
        transcript.finish(screen, out);
        EXPECT_EQ(linesOf(out), c.lines);
    }
}

TEST(Transcript, GlyphsAsOnATerminal) {
    for (const bool utf8 : {true, false}) {
        ConsoleState screen(10, 3);
        Transcript transcript(screen, utf8);
        std::string out;
        // The two trailing spaces are cut from the line. Without UTF-8, a character outside ASCII
        // becomes one question mark, so 0x01 and 0x82 give two.
        screen.writeLine("a\x01\x82  ");
        transcript.frame(screen, out);
        EXPECT_EQ(out, utf8 ? "a\u263a\u00e9\n" : "a??\n");
    }
}

}  // namespace
}  // namespace carryon
