/*
 * Plays whole games through runGame with a scripted keyboard, a fixed clock and named
 * destinations, then checks what is left on the screen. Each test queues its keys before the call,
 * because runGame returns only once a Y/N question has been answered with N. Rows, bells, clears,
 * scrolls and the cursor are compared afterwards, and a check that the keyboard is finished shows
 * that no scripted key was left over. The last tests take the text functions toUpper, letterAt and
 * textEquals on their own, with no console.
 */
#include "game/game.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "support/printers.hpp"
#include "support/scripted.hpp"
#include "support/snapshots.hpp"

namespace carryon {
namespace {

using testing::ConsoleFixture;
using testing::NamedDraws;
using testing::usedRows;
using Rows = std::vector<std::string>;

const std::string peru = "I am going to Peru! Do you want to come with me? (Y/N)";
const std::string alabama = "I am going to Alabama! Do you want to come with me? (Y/N)";
const std::string mars = "I am going to Mars! Do you want to come with me? (Y/N)";
// The blank at the end separates the question from the typed answer. A row that holds no visible
// answer is expected without it, so the empty-answer cases below spell the question out instead of
// using this constant.
const std::string ask = "What are you going to bring? ";
const std::string allowed = "You're allowed on my airplane! Press any key.";
const std::string won = "You win! Play again? (Y/N)";
const std::string sorry = "Sorry, you're not allowed on my airplane. Try again? (Y/N)";

// Any time of day: the draws are named.
testing::FixedClock anyTime() { return testing::FixedClock({43'210.57f}); }

TEST(Game, WonGameOnFourLetterNameFillsRowsAsDescribed) {
    ConsoleFixture f;
    testing::FixedClock clock = anyTime();
    // The draw is fixed by name, so the letters asked for are known in advance: P, E, R, U,
    // matched here by pear, eggs, radio and umbrella.
    NamedDraws random({"Peru"});
    f.keyboard.typeSlowly("y")
        .typeSlowly("pear\r")
        .typeSlowly("x")
        .typeSlowly("eggs\r")
        .typeSlowly("x")
        .typeSlowly("radio\r")
        .typeSlowly("x")
        .typeSlowly("umbrella\r")
        .typeSlowly("n");
    runGame(f.console, clock, random);
    // clang-format off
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
    // clang-format on
    EXPECT_EQ(usedRows(f.screen), expected);
    // A pause too many or too few in the game would shift every later key by one, so this check
    // backs up the comparison of rows.
    EXPECT_TRUE(f.keyboard.finished());
}

// ----- Whole games compared row by row ----------------------------------------

// The keys of that game: y, each answer and Enter typed one key at a time,
// a pause key after each answer but the last, then `closing`. After the
// last answer no pause key comes: a won game asks its question at once.
void scriptGame(testing::ScriptedKeyboard& keyboard, const std::vector<std::string>& typed,
    const std::string& closing = "n") {
    keyboard.typeSlowly("y");
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // The carriage return is the Enter key that hands the answer over. An empty string in
        // `typed` therefore still submits an answer, an empty one.
        keyboard.typeSlowly(typed[i] + "\r");
        // For pear, eggs, zebra the pause key follows pear and eggs only. The last answer either
        // wins or is refused, and both lead straight to a Y/N question, where an extra x would be
        // dropped as no answer.
        if (i + 1 < typed.size()) keyboard.typeSlowly("x");
    }
    keyboard.typeSlowly(closing);
}

// Item number n is judged by letter number n of the destination, whatever its case. The longest
// game here, Alabama, fills 1 + 7 * 3 + 1 = 23 rows, and its expected rows still begin with the
// invitation because nothing has scrolled away.
TEST(Game, GamesPlayedToTheirEnd) {
    struct Case {
        const char* name;
        const char* destination;
        // What is typed, before any parsing: quotes and leading blanks are still in it. The
        // literal for the code above 127 is split in two because e and a are hexadecimal digits
        // and would otherwise be read as part of the escape.
        std::vector<std::string> typed;
        // These rows show the line as typed, not the parsed answer. In the quoted case " eggs"
        // keeps its leading blank, so its first character is not E and it is refused, while the
        // unquoted "  pear" loses its blanks and passes.
        Rows rows;
    } cases[] = {
        // clang-format off
        {"refusal on the third item", "Peru", {"pear", "eggs", "zebra"},
         {peru, ask + "pear", allowed, "", ask + "eggs", allowed, "", ask + "zebra", sorry}},
        {"Alabama takes seven items A L A B A M A", "Alabama",
         {"apple", "lemon", "axe", "ball", "anchor", "map", "atlas"},
         {alabama, ask + "apple", allowed, "", ask + "lemon", allowed, "", ask + "axe", allowed, "",
          ask + "ball", allowed, "", ask + "anchor", allowed, "", ask + "map", allowed, "",
          ask + "atlas", allowed, "", won}},
        {"repeated letters in order: A after A is refused", "Alabama", {"apple", "apple"},
         {alabama, ask + "apple", allowed, "", ask + "apple", sorry}},
        {"lower-case l for the second letter", "Alabama", {"Apple", "l", "zebra"},
         {alabama, ask + "Apple", allowed, "", ask + "l", allowed, "", ask + "zebra", sorry}},
        {"upper-case L for the second letter", "Alabama", {"apple", "LEMON", "Axe", "zebra"},
         {alabama, ask + "apple", allowed, "", ask + "LEMON", allowed, "", ask + "Axe", allowed, "",
          ask + "zebra", sorry}},
        {"one letter is enough; a long answer is judged by its first", "Mars",
         {"m", "a very long answer that starts with a", "R", "sss"},
         {mars, ask + "m", allowed, "", ask + "a very long answer that starts with a", allowed, "",
          ask + "R", allowed, "", ask + "sss", allowed, "", won}},
        {"empty answer refused", "Peru", {""}, {peru, "What are you going to bring?", sorry}},
        {"blanks only give the empty answer, refused", "Peru", {"   "},
         {peru, "What are you going to bring?", sorry}},
        {"two double quotes give the empty answer, refused", "Peru", {"\"\""},
         {peru, ask + "\"\"", sorry}},
        {"a digit first is refused", "Peru", {"1pear"}, {peru, ask + "1pear", sorry}},
        {"a sign first is refused", "Peru", {"!pear"}, {peru, ask + "!pear", sorry}},
        {"a code above 127 first is refused", "Peru", {"\xd0" "ear"}, {peru, ask + "\xd0" "ear", sorry}},
        {"a leading blank is not part of the answer", "Peru", {"  pear", "eggs", "rye", "urn"},
         {peru, ask + "  pear", allowed, "", ask + "eggs", allowed, "", ask + "rye", allowed, "",
          ask + "urn", allowed, "", won}},
        {"a quoted answer may hold a comma", "Peru", {"\"plum, pear\"", "\" eggs\""},
         {peru, ask + "\"plum, pear\"", allowed, "", ask + "\" eggs\"", sorry}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        testing::FixedClock clock = anyTime();
        NamedDraws random({c.destination});
        scriptGame(f.keyboard, c.typed);
        // An exception is reported for the row at hand, and the loop goes on to the remaining
        // rows.
        EXPECT_NO_THROW(runGame(f.console, clock, random));
        EXPECT_EQ(usedRows(f.screen), c.rows);
        EXPECT_TRUE(f.keyboard.finished());
        EXPECT_EQ(f.screen.changes().now().bells, 0u);
    }
}

TEST(Game, YesAfterWinOrRefusalOpensANewGameOnABlankScreen) {
    const Rows wonOnPeru = {peru, ask + "pear", allowed, "", ask + "eggs", allowed, "", ask + "rye", allowed,
        "", ask + "urn", allowed, "", won};
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        const char* restartKey;
        Rows firstGame;
    } cases[] = {
        {"Y after the win", {"pear", "eggs", "rye", "urn"}, "Y", wonOnPeru},
        {"y after the win", {"pear", "eggs", "rye", "urn"}, "y", wonOnPeru},
        {"Y after a refusal", {"pear", "zebra"}, "Y",
            {peru, ask + "pear", allowed, "", ask + "zebra", sorry}},
        {"y after a refusal", {"zebra"}, "y", {peru, ask + "zebra", sorry}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SnapshotFixture f;
        // Two different times, one for each opening, so that a seed used twice or in the wrong
        // order would show in the comparison below.
        testing::FixedClock clock({3'725.25f, 50'000.5f});
        NamedDraws random({"Peru", "Mars"});
        // The restart key takes the place of the closing n, so the first game ends by opening
        // another. The n queued next then answers the second invitation.
        scriptGame(f.keyboard, c.typed, c.restartKey);
        f.keyboard.typeSlowly("n");
        runGame(f.console, clock, random);
        // Every opening seeds from the clock, once.
        EXPECT_EQ(random.seeds, (std::vector<float>{3'725.25f, 50'000.5f}));
        EXPECT_EQ(clock.reads(), 2u);
        // One clear for each opening, the first included.
        EXPECT_EQ(f.screen.changes().now().clears, 2u);
        // Nothing of the first game remains: its rows went with the second clear.
        EXPECT_EQ(usedRows(f.screen), (Rows{mars}));
        // Stops the test before size() - 2 is used as an index; with fewer than two shots the
        // unsigned subtraction would wrap round.
        ASSERT_GE(f.display.shots.size(), 2u);
        // Shown at the closing question of the first game, and at the second invitation.
        Rows atQuestion = f.display.shots[f.display.shots.size() - 2].rows;
        // A shot holds the rows of the whole screen, so it is cut to the length of the expected
        // game before comparing. Rows below that length are not checked here.
        atQuestion.resize(c.firstGame.size());
        EXPECT_EQ(atQuestion, c.firstGame);
        // The screen after the game equals the last shot, so the final n added no output.
        EXPECT_EQ(f.display.shots.back().rows, testing::rows(f.screen));
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, NAtTheInvitationEndsAtOnceWithTheAnnouncementOnTheScreen) {
    for (const char* key : {"n", "N"}) {
        SCOPED_TRACE(key);
        ConsoleFixture f;
        testing::FixedClock clock = anyTime();
        NamedDraws random({"Peru"});
        f.keyboard.typeSlowly(key);
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen), (Rows{peru}));
        // Row 2, column 1: the invitation ended its line, and the cursor waits at the start of the
        // next one.
        EXPECT_EQ(f.screen.cursorPosition(), (Position{2, 1}));
        // A single read means that one opening took place and no second game was begun.
        EXPECT_EQ(clock.reads(), 1u);
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, UpperCaseYAndNAnswerLikeLowerCase) {
    for (const char* invitation : {"y", "Y"}) {
        for (const char* closing : {"n", "N"}) {
            SCOPED_TRACE(::testing::Message() << invitation << closing);
            ConsoleFixture f;
            testing::FixedClock clock = anyTime();
            NamedDraws random({"Peru"});
            // zebra does not start with P, so the game reaches its closing question after one
            // answer and without a pause key.
            f.keyboard.typeSlowly(invitation).typeSlowly("zebra\r").typeSlowly(closing);
            runGame(f.console, clock, random);
            EXPECT_EQ(usedRows(f.screen), (Rows{peru, ask + "zebra", sorry}));
            EXPECT_TRUE(f.keyboard.finished());
        }
    }
}

// Keys that answer no Y/N question: taken and dropped with no output.
void typeKeysThatAreNoAnswer(testing::ScriptedKeyboard& keyboard) {
    // Several of these are near misses. scanKey('y') has the number of the letter but is a scan
    // key, so comparing the number alone would accept it. KeyText("yy") and KeyText("Yn") begin
    // with a valid letter, so comparing only the first character would accept them too.
    keyboard.keys({charKey('a'), charKey(keys::enter), charKey(keys::escape), charKey(keys::ctrlC),
        charKey(' '), charKey('1'), charKey(0xff), charKey(25) /* Ctrl+Y */, scanKey(keys::scan::ctrlBreak),
        scanKey(keys::scan::f1), scanKey(keys::scan::up), scanKey('y'), scanKey('Y'), scanKey('n'),
        scanKey('N'), KeyText("yy"), KeyText("Yn")});
}

TEST(Game, YesNoQuestionsIgnoreOtherKeysWithoutOutput) {
    testing::SnapshotFixture f;
    testing::FixedClock clock = anyTime();
    NamedDraws random({"Peru"});
    // The same set goes in front of both real answers, so the invitation and the closing question
    // are each tested against it.
    typeKeysThatAreNoAnswer(f.keyboard);
    f.keyboard.typeSlowly("y").typeSlowly("zebra\r");
    typeKeysThatAreNoAnswer(f.keyboard);
    f.keyboard.typeSlowly("n");
    runGame(f.console, clock, random);
    EXPECT_EQ(usedRows(f.screen), (Rows{peru, ask + "zebra", sorry}));
    EXPECT_EQ(f.screen.changes().now().bells, 0u);
    EXPECT_TRUE(f.keyboard.finished());
    // Before each question and after its ignored keys the screen is the same.
    const auto& shots = f.display.shots;
    // Guards the four indexes below: the first two shots belong to the invitation, the last two to
    // the closing question.
    ASSERT_GE(shots.size(), 4u);
    EXPECT_EQ(shots[0].rows, shots[1].rows);
    // The rows alone would miss a cursor that moved without writing, so its position is compared
    // as well.
    EXPECT_EQ(shots[0].cursor, shots[1].cursor);
    EXPECT_EQ(shots[shots.size() - 2].rows, shots.back().rows);
    EXPECT_EQ(shots[shots.size() - 2].cursor, shots.back().cursor);
    // While a Y/N question waits the cursor stays hidden, both before and after the ignored keys.
    for (const auto& shot : {shots[0], shots[1], shots[shots.size() - 2], shots.back()})
        EXPECT_EQ(shot.style, CursorStyle::hidden);
}

TEST(Game, AnyKeyEndsThePauseAndIsNeverShown) {
    struct Case {
        const char* name;
        // Queues one pause key. It is a function because the kinds of key enter the keyboard
        // through different calls, typeSlowly for text and keys for single codes and scan keys.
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
        testing::FixedClock clock = anyTime();
        NamedDraws random({"Peru"});
        f.keyboard.typeSlowly("y").typeSlowly("pear\r");
        // A key that was not taken by the pause would land in the next answer. Enter would submit
        // an empty answer and Ctrl+A would become its first character, and either is refused. The
        // letter e would give "eeggs", which is still allowed but shows in the row.
        c.pause(f.keyboard);
        f.keyboard.typeSlowly("eggs\r");
        c.pause(f.keyboard);
        f.keyboard.typeSlowly("zebra\r").typeSlowly("n");
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen),
            (Rows{peru, ask + "pear", allowed, "", ask + "eggs", allowed, "", ask + "zebra", sorry}));
        // Catches a cursor key that slipped past the pause into the editor, which would leave the
        // rows as they are but ring the bell.
        EXPECT_EQ(f.screen.changes().now().bells, 0u);
        EXPECT_TRUE(f.keyboard.finished());
    }
}

TEST(Game, KeysTypedAheadAreTakenInOrder) {
    struct Case {
        const char* name;
        bool beforeTheAnnouncement;  // already waiting when the game starts
        // All keys of a game in one run. In "ypear\rxzebra\rn" y accepts the invitation, pear and
        // Enter answer P, x ends the pause, zebra and Enter are refused for E, and n closes.
        std::string batch;
    } cases[] = {
        {"Y before the announcement answers the invitation", true, "ypear\rxzebra\rn"},
        {"the pause key typed ahead with the next answer", false, "ypear\rxzebra\rn"},
        {"a whole game typed ahead", false, "Ypear\r1zebra\rN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        testing::FixedClock clock = anyTime();
        NamedDraws random({"Peru"});
        f.keyboard.typeAhead(c.batch);
        // Has to come after the batch is queued and before runGame, so that the keys are already
        // waiting when the game starts.
        if (c.beforeTheAnnouncement) f.keyboard.awaitKey();
        runGame(f.console, clock, random);
        EXPECT_EQ(usedRows(f.screen), (Rows{peru, ask + "pear", allowed, "", ask + "zebra", sorry}));
        EXPECT_TRUE(f.keyboard.finished());
        if (c.beforeTheAnnouncement) {
            EXPECT_EQ(f.display.presents, 0);  // no key was waited for
        }
    }
}

// Afghanistan has eleven letters, which makes 1 + 11 * 3 + 1 = 35 rows, more than the screen
// holds.
TEST(Game, LongGameScrollsTheViewportAndKeepsTheLastRow) {
    ConsoleFixture f(80, 25);
    testing::FixedClock clock = anyTime();
    NamedDraws random({"Afghanistan"});
    scriptGame(
        f.keyboard, {"apple", "fig", "grape", "ham", "anise", "nut", "ink", "salt", "tea", "apron", "nail"});
    runGame(f.console, clock, random);
    // The game wrote 35 rows and stands on a 36th: the viewport (rows 1 to
    // 24) shows the last 24, and row 25 was never written.
    const Rows expected = {"", ask + "anise", allowed, "", ask + "nut", allowed, "", ask + "ink", allowed, "",
        ask + "salt", allowed, "", ask + "tea", allowed, "", ask + "apron", allowed, "", ask + "nail",
        allowed, "", won, "", ""};
    // Compares all 25 rows, not just the used ones, so that a stray write on the bottom row would
    // show. The first row shown is the empty one after ham, row 13 of the game.
    EXPECT_EQ(testing::rows(f.screen), expected);
    // Reaching row 36 with 24 rows in the viewport takes 36 - 24 = 12 scrolls.
    EXPECT_EQ(f.screen.changes().now().scrolls, 12u);
    EXPECT_EQ(f.screen.cursorPosition(), (Position{24, 1}));
    EXPECT_TRUE(f.keyboard.finished());
}

// ----- Text operations of the letter rule -------------------------------------

// The codes from `first` to `last`, in order.
Text codes(unsigned first, unsigned last) {
    Text text;
    // Both ends are included. The counter is wider than a character, so with `last` at 255 it can
    // reach 256 and end the loop.
    for (unsigned code = first; code <= last; ++code) text += charOf(code);
    return text;
}

TEST(TextOperations, ToUpperChangesOnlyAToZ) {
    // Starts at 1; code 0 has a case of its own in the table.
    const Text everyCode = codes(1, 255);
    // The letters a to z are codes 97 to 122, so the parts on either side end at 96 and resume at
    // 123. The lengths add up to 96 + 26 + 133 = 255, the same as everyCode.
    const Text expected = codes(1, 96) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + codes(123, 255);

    struct Case {
        const char* name;
        // The texts with a zero code are built with an explicit length, since a plain literal read
        // as a C string would end at the zero.
        Text text, upper;
    } cases[] = {
        {"empty", "", ""},
        {"name", "Alabama", "ALABAMA"},
        {"already upper", "PERU", "PERU"},
        {"digits and signs", "a1-b2_z{`@[", "A1-B2_Z{`@["},
        {"codes 128 to 255 unchanged", "\x80\xe4\xe9\xff", "\x80\xe4\xe9\xff"},
        {"code 0 kept", Text("a\0b", 3), Text("A\0B", 3)},
        {"every code", everyCode, expected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy to compare with afterwards: toUpper must return its result and leave its argument
        // as it was.
        const Text original = c.text;
        EXPECT_EQ(toUpper(c.text), c.upper);
        EXPECT_EQ(c.text, original);
    }
}

// Positions count from 1. Position 4 of ALABAMA takes "ALAB" and gives its last character, B.
// Position 0 takes nothing and gives the empty text. A position past the end takes the whole text,
// so 100 on PERU gives U, and the result does not tell the caller that the text has run out.
TEST(TextOperations, LetterAtTakesTheLastOfTheFirstPositionCharacters) {
    struct Case {
        Text text;
        std::size_t position;
        // A text and not a character, so that "no letter" can be expressed as empty.
        Text letter;
    } cases[] = {
        // clang-format off
        {"ALABAMA", 0, ""},  {"ALABAMA", 1, "A"}, {"ALABAMA", 2, "L"},
        {"ALABAMA", 4, "B"}, {"ALABAMA", 6, "M"}, {"ALABAMA", 7, "A"},
        {"ALABAMA", 8, "A"}, {"PERU", 100, "U"},  {"", 0, ""},
        {"", 1, ""},         {"x", 1, "x"},       {"\xff", 2, "\xff"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" " << c.position);
        EXPECT_EQ(letterAt(c.text, c.position), c.letter);
    }
}

// Length counts, and so does a zero code: a text holding one is neither empty nor equal to the
// same text without it. Case is not folded, for y and Y or for the codes above 127, so a caller
// that wants to ignore case has to convert both sides first.
TEST(TextOperations, TextsAreEqualOnlyWithTheSameCodesInTheSameOrder) {
    struct Case {
        Text a, b;
        bool equal;
    } cases[] = {
        // clang-format off
        {"", "", true},          {"", "Y", false},       {"Y", "", false},
        {"Y", "Y", true},        {"y", "Y", false},      {"Y", "YY", false},
        {"ab", "ba", false},     {Text("\0", 1), "", false},
        {Text(1, '\0') + "Y", "Y", false},               {"\xe9", "\xe9", true},
        {"\xe9", "\xc9", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.a << "\" \"" << c.b << '"');
        EXPECT_EQ(textEquals(c.a, c.b), c.equal);
        // Asked again with the sides swapped, so that a comparison stopping at the end of its
        // first argument would be caught: "Y" against "YY" must differ both ways.
        EXPECT_EQ(textEquals(c.b, c.a), c.equal);
    }
}

}  // namespace
}  // namespace carryon
