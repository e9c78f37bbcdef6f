#include "game/game.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/printers.hpp"
#include "support/scripted.hpp"
#include "support/snapshots.hpp"

namespace carryon {
namespace {

using testing::ConsoleFixture;
using testing::usedRows;

// A clock whose time value draws `name` from the table.
float timeDrawing(std::string_view name) {
    for (int hundredths = 0; hundredths < 8'640'000; ++hundredths) {
        const float t = static_cast<float>(hundredths) / 100.0f;
        RandomSource random;
        random.seed(t);
        if (drawDestination(random) == name) return t;
    }
    return -1.0f;
}

TEST(Game, WonGameOnFourLetterNameFillsRowsAsDescribed) {
    ConsoleFixture f;
    testing::FixedClock clock({timeDrawing("Peru")});
    RandomSource random;
    f.keyboard.typeSlowly("y").typeSlowly("pear\r").typeSlowly("x")
        .typeSlowly("eggs\r").typeSlowly("x").typeSlowly("radio\r").typeSlowly("x")
        .typeSlowly("umbrella\r").typeSlowly("n");
    runGame(f.console, clock, random);
    const std::vector<std::string> expected = {
        "I am going to Peru! Do you want to come with me? (Y/N)",
        "What are you going to bring? pear",
        "You're allowed on my airplane! Press any key.",
        "",
        "What are you going to bring? eggs",
        "You're allowed on my airplane! Press any key.",
        "",
        "What are you going to bring? radio",
        "You're allowed on my airplane! Press any key.",
        "",
        "What are you going to bring? umbrella",
        "You're allowed on my airplane! Press any key.",
        "",
        "You win! Play again? (Y/N)"};
    EXPECT_EQ(usedRows(f.screen), expected);
    EXPECT_TRUE(f.keyboard.finished());
}

// ----- Whole games compared row by row ----------------------------------------

using Rows = std::vector<std::string>;

const std::string prompt = "What are you going to bring? ";
const std::string allowed = "You're allowed on my airplane! Press any key.";
const std::string won = "You win! Play again? (Y/N)";
const std::string sorry = "Sorry, you're not allowed on my airplane. Try again? (Y/N)";

std::string announcement(std::string_view name) {
    return "I am going to " + std::string(name) + "! Do you want to come with me? (Y/N)";
}

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The rows of one game on `name` in which every answer but perhaps the last
// is accepted: the last is refused when `refused`, otherwise the game is won.
Rows gameRows(std::string_view name, const std::vector<std::string>& typed, bool refused) {
    Rows expected = {announcement(name)};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        expected.push_back(trimmed(prompt + typed[i]));
        if (refused && i + 1 == typed.size()) {
            expected.push_back(sorry);
            return expected;
        }
        expected.insert(expected.end(), {allowed, ""});
    }
    expected.push_back(won);
    return expected;
}

// The keys of that game: y, each answer and Enter typed one key at a time,
// a pause key after each answer but the last, then `closing`. After the
// last answer no pause key comes: a won game asks its question at once.
void scriptGame(testing::ScriptedKeyboard& keyboard, const std::vector<std::string>& typed,
                const std::string& closing = "n") {
    keyboard.typeSlowly("y");
    for (std::size_t i = 0; i < typed.size(); ++i) {
        keyboard.typeSlowly(typed[i] + "\r");
        if (i + 1 < typed.size()) keyboard.typeSlowly("x");
    }
    keyboard.typeSlowly(closing);
}

float timeFor(std::string_view name) {
    static std::map<std::string, float, std::less<>> known;
    auto it = known.find(name);
    if (it == known.end()) it = known.emplace(std::string(name), timeDrawing(name)).first;
    return it->second;
}

TEST(Game, GamesPlayedToTheirEnd) {
    struct Case {
        const char* name;
        const char* destination;
        std::vector<std::string> typed;
        bool refused;
    } cases[] = {
        {"refusal on the third item", "Peru", {"pear", "eggs", "zebra"}, true},
        {"Alabama takes seven items A L A B A M A", "Alabama",
         {"apple", "lemon", "axe", "ball", "anchor", "map", "atlas"}, false},
        {"repeated letters in order: A after A is refused", "Alabama", {"apple", "apple"}, true},
        {"lower-case l for the second letter", "Alabama", {"Apple", "l", "zebra"}, true},
        {"upper-case L for the second letter", "Alabama", {"apple", "LEMON", "Axe", "zebra"}, true},
        {"one letter is enough; a long answer is judged by its first", "Mars",
         {"m", "a very long answer that starts with a", "R", "sss"}, false},
        {"empty answer refused", "Peru", {""}, true},
        {"blanks only give the empty answer, refused", "Peru", {"   "}, true},
        {"two double quotes give the empty answer, refused", "Peru", {"\"\""}, true},
        {"a digit first is refused", "Peru", {"1pear"}, true},
        {"a sign first is refused", "Peru", {"!pear"}, true},
        {"a code above 127 first is refused", "Peru", {"\xd0" "ear"}, true},
        {"a leading blank is not part of the answer", "Peru", {"  pear", "eggs", "rye", "urn"}, false},
        {"a quoted answer may hold a comma", "Peru", {"\"plum, pear\"", "\" eggs\""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        testing::FixedClock clock({timeFor(c.destination)});
        RandomSource random;
        scriptGame(f.keyboard, c.typed);
        EXPECT_NO_THROW(runGame(f.console, clock, random));
        EXPECT_EQ(usedRows(f.screen), gameRows(c.destination, c.typed, c.refused));
        EXPECT_TRUE(f.keyboard.finished());
        EXPECT_EQ(f.screen.bells(), 0u);
    }
}

TEST(Game, YesAfterWinOrRefusalOpensANewGameOnABlankScreen) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        bool refused;
        const char* restartKey;
    } cases[] = {
        {"Y after the win", {"pear", "eggs", "rye", "urn"}, false, "Y"},
        {"y after the win", {"pear", "eggs", "rye", "urn"}, false, "y"},
        {"Y after a refusal", {"pear", "zebra"}, true, "Y"},
        {"y after a refusal", {"zebra"}, true, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SnapshotFixture f;
        testing::FixedClock clock({timeFor("Peru"), timeFor("Mars")});
        RandomSource random;
        scriptGame(f.keyboard, c.typed, c.restartKey);
        f.keyboard.typeSlowly("n");
        runGame(f.console, clock, random);
        EXPECT_EQ(clock.reads(), 2u);  // every opening seeds from the clock
        EXPECT_EQ(f.screen.clears(), 2u);
        EXPECT_EQ(usedRows(f.screen), (Rows{announcement("Mars")}));
        ASSERT_GE(f.display.shots.size(), 2u);
        // Shown at the closing question of the first game, and at the second invitation.
        const Rows firstGame = gameRows("Peru", c.typed, c.refused);
        const Rows& atQuestion = f.display.shots[f.display.shots.size() - 2].rows;
        EXPECT_EQ(Rows(atQuestion.begin(), atQuestion.begin() + static_cast<std::ptrdiff_t>(firstGame.size())),
                  firstGame);
        EXPECT_EQ(f.display.shots.back().rows, testing::rows(f.screen));
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, NAtTheInvitationEndsAtOnceWithTheAnnouncementOnTheScreen) {
    for (const char* key : {"n", "N"}) {
        SCOPED_TRACE(key);
        ConsoleFixture f;
        testing::FixedClock clock({timeFor("Peru")});
        RandomSource random;
        f.keyboard.typeSlowly(key);
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen), (Rows{announcement("Peru")}));
        EXPECT_EQ(f.screen.cursorPosition(), (Position{2, 1}));
        EXPECT_EQ(clock.reads(), 1u);
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, UpperCaseYAndNAnswerLikeLowerCase) {
    for (const char* invitation : {"y", "Y"}) {
        for (const char* closing : {"n", "N"}) {
            SCOPED_TRACE(::testing::Message() << invitation << closing);
            ConsoleFixture f;
            testing::FixedClock clock({timeFor("Peru")});
            RandomSource random;
            f.keyboard.typeSlowly(invitation).typeSlowly("zebra\r").typeSlowly(closing);
            runGame(f.console, clock, random);
            EXPECT_EQ(usedRows(f.screen), gameRows("Peru", {"zebra"}, true));
            EXPECT_TRUE(f.keyboard.finished());
        }
    }
}

// Keys that answer no Y/N question: taken and dropped with no output.
void typeKeysThatAreNoAnswer(testing::ScriptedKeyboard& keyboard) {
    keyboard.keys({charKey('a'), charKey(keys::enter), charKey(keys::escape), charKey(keys::ctrlC),
                   charKey(' '), charKey('1'), charKey(0xff), charKey(25) /* Ctrl+Y */,
                   scanKey(keys::scan::ctrlBreak), scanKey(keys::scan::f1), scanKey(keys::scan::up),
                   scanKey('y'), scanKey('Y'), scanKey('n'), scanKey('N'), KeyText("yy"), KeyText("Yn")});
}

TEST(Game, YesNoQuestionsIgnoreOtherKeysWithoutOutput) {
    testing::SnapshotFixture f;
    testing::FixedClock clock({timeFor("Peru")});
    RandomSource random;
    typeKeysThatAreNoAnswer(f.keyboard);
    f.keyboard.typeSlowly("y").typeSlowly("zebra\r");
    typeKeysThatAreNoAnswer(f.keyboard);
    f.keyboard.typeSlowly("n");
    runGame(f.console, clock, random);
    EXPECT_EQ(usedRows(f.screen), gameRows("Peru", {"zebra"}, true));
    EXPECT_EQ(f.screen.bells(), 0u);
    EXPECT_TRUE(f.keyboard.finished());
    // Before each question and after its ignored keys the screen is the same.
    const auto& shots = f.display.shots;
    ASSERT_GE(shots.size(), 4u);
    EXPECT_EQ(shots[0].rows, shots[1].rows);
    EXPECT_EQ(shots[0].cursor, shots[1].cursor);
    EXPECT_EQ(shots[shots.size() - 2].rows, shots.back().rows);
    EXPECT_EQ(shots[shots.size() - 2].cursor, shots.back().cursor);
    for (const auto& shot : {shots[0], shots[1], shots[shots.size() - 2], shots.back()})
        EXPECT_EQ(shot.style, CursorStyle::hidden);
}

TEST(Game, AnyKeyEndsThePauseAndIsNeverShown) {
    const std::vector<std::string> typed = {"pear", "eggs", "zebra"};
    struct Case {
        const char* name;
        std::function<void(testing::ScriptedKeyboard&)> pause;
    } cases[] = {
        {"a letter", [](auto& k) { k.typeSlowly("e"); }},
        {"Ctrl+A, an ordinary character of an answer", [](auto& k) { k.keys({charKey(1)}); }},
        {"Enter", [](auto& k) { k.typeSlowly("\r"); }},
        {"Ctrl+C", [](auto& k) { k.keys({charKey(keys::ctrlC)}); }},
        {"a function key", [](auto& k) { k.keys({scanKey(keys::scan::f1)}); }},
        {"a cursor key, which the editor would beep at", [](auto& k) { k.keys({scanKey(keys::scan::up)}); }},
        {"Ctrl+Break", [](auto& k) { k.keys({scanKey(keys::scan::ctrlBreak)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        testing::FixedClock clock({timeFor("Peru")});
        RandomSource random;
        f.keyboard.typeSlowly("y").typeSlowly("pear\r");
        c.pause(f.keyboard);
        f.keyboard.typeSlowly("eggs\r");
        c.pause(f.keyboard);
        f.keyboard.typeSlowly("zebra\r").typeSlowly("n");
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen), gameRows("Peru", typed, true));
        EXPECT_EQ(f.screen.bells(), 0u);
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, KeysTypedAheadAreTakenInOrder) {
    struct Case {
        const char* name;
        bool beforeTheAnnouncement;  // already waiting when the game starts
        std::string batch;
    } cases[] = {
        {"Y before the announcement answers the invitation", true, "ypear\rxzebra\rn"},
        {"the pause key typed ahead with the next answer", false, "ypear\rxzebra\rn"},
        {"a whole game typed ahead", false, "Ypear\r1zebra\rN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        testing::FixedClock clock({timeFor("Peru")});
        RandomSource random;
        f.keyboard.typeAhead(c.batch);
        if (c.beforeTheAnnouncement) f.keyboard.awaitKey();
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen), gameRows("Peru", {"pear", "zebra"}, true));
        EXPECT_TRUE(f.keyboard.finished());
        if (c.beforeTheAnnouncement) {
            EXPECT_EQ(f.display.presents, 0);  // no key was waited for
        }
    }
}

TEST(Game, LongGameScrollsTheViewportAndKeepsTheLastRow) {
    ConsoleFixture f(80, 25);
    testing::FixedClock clock({timeFor("Afghanistan")});
    RandomSource random;
    const std::vector<std::string> typed = {"apple", "fig", "grape", "ham",   "anise", "nut",
                                            "ink",   "salt", "tea", "apron", "nail"};
    scriptGame(f.keyboard, typed);
    runGame(f.console, clock, random);
    // All rows of the game as they were written, then the empty row where
    // the output position stands after the win line.
    Rows written = gameRows("Afghanistan", typed, false);
    written.push_back("");
    ASSERT_EQ(written.size(), 36u);
    Rows expected(written.end() - 24, written.end());  // the viewport, rows 1 to 24
    expected.push_back("");                            // row 25, never written
    EXPECT_EQ(testing::rows(f.screen), expected);
    EXPECT_EQ(f.screen.scrolls(), 12u);
    EXPECT_EQ(f.screen.cursorPosition(), (Position{24, 1}));
    EXPECT_TRUE(f.keyboard.finished());
}

} // namespace
} // namespace carryon
