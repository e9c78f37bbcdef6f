// The game's console on the Windows edition's parts: input records through
// the key mapping, the screen through the frame writer onto a fake
// console, as a player at a Windows console would see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/fake_console.hpp"
#include "support/printers.hpp"

namespace carryon::win {
namespace {

using testing::FakeConsole;
using testing::RecordKeyboard;
using testing::WriterDisplay;

const std::string prompt = "What are you going to bring? ";

// The scan code stays 0, so the keys typed here have to be known from their virtual key, character
// and control key state alone.
InputRecord record(bool down, unsigned virtualKey, char16_t c, unsigned state = 0) {
    return {RecordKind::key, KeyRecord{.keyDown = down,
                                 .repeatCount = 1,
                                 .virtualKey = virtualKey,
                                 .scanCode = 0,
                                 .character = c,
                                 .controlKeys = state}};
}

// Keys pressed and let go, one after another.
std::vector<InputRecord> typing(
    std::initializer_list<std::pair<unsigned, char16_t>> keys, unsigned state = 0) {
    std::vector<InputRecord> records;
    for (const auto& [virtualKey, c] : keys) {
        // The up record carries the same character as the down record. A mapping that took
        // characters from both would type each letter twice.
        records.push_back(record(true, virtualKey, c, state));
        records.push_back(record(false, virtualKey, c, state));
    }
    return records;
}

const std::vector<InputRecord> typedAb = typing({{0x41, u'a'}, {0x42, u'b'}});

// The order of the members matters: the writer is built on the fake console, the display on the
// writer, and the game on the screen, keyboard and display before it. Screen and fake console have
// the same size, so their rows can be compared one to one.
struct Played {
    Played() : console(80, 25), writer(console, 80, 25, {underlineSize, true}), display(writer) {}

    ConsoleState screen{80, 25};
    FakeConsole console;
    FrameWriter writer;
    WriterDisplay display;
    RecordKeyboard keyboard;
    Console game{screen, keyboard, display};
};

TEST(WindowsEdition, EveryBreakEndsTheAnswerWithBreakAndHitAnyKey) {
    struct Case {
        const char* name;
        std::vector<InputRecord> records;
        std::vector<ControlEvent> events;
    };
    const Case breaks[] = {
        {"Ctrl+Break from the control handler, as Windows' consoles give it", {}, {ControlEvent::ctrlBreak}},
        {"Ctrl+Break as a key (VK_CANCEL), as wine's window console gives it",
            typing({{vk::cancel, 0}}, held::leftCtrl), {}},
        {"Ctrl+C as a key", typing({{0x43, 3}}, held::leftCtrl), {}},
        {"Ctrl+C from the control handler", {}, {ControlEvent::ctrlC}},
    };
    for (const Case& test : breaks) {
        SCOPED_TRACE(test.name);
        Played run;
        // A case fills either the records or the events, so the break comes by one route at a
        // time. The space in the last batch is the key that "Hit any key" waits for; after it the
        // run ends by EndOfRun.
        run.keyboard.batch(typedAb).batch(test.records, test.events).batch(typing({{0x20, u' '}}));
        EXPECT_THROW(run.game.readAnswer(prompt), EndOfRun);
        run.writer.finish(run.screen);
        const auto rows = run.console.rows();
        EXPECT_EQ(rows[0], prompt + "ab*Break*");
        EXPECT_EQ(rows[1], "Hit any key to return to system");
        EXPECT_EQ(rows[2], "");
        // The invitation stands in row 2 and its line is ended, so finish leaves the cursor at row
        // 3, column 1. Positions count from 1, while rows() is indexed from 0.
        EXPECT_EQ(run.console.cursor, (Position{3, 1}));
    }
}

TEST(WindowsEdition, RecordsThatAreNoKeysChangeNeitherTheLineNorTheScreen) {
    Played run;
    std::vector<InputRecord> records = typing({{0x41, u'a'}});
    // These records stand between the "a" and the "b", so one that typed something would show up
    // inside the answer.
    for (RecordKind kind : {RecordKind::windowSize, RecordKind::mouse, RecordKind::focus, RecordKind::menu})
        records.push_back({kind, {}});
    records.push_back(record(false, 0x41, u'a'));  // a second let-go of the same key
    run.keyboard.batch(records).batch(typing({{0x42, u'b'}, {vk::enter, u'\r'}}));
    EXPECT_EQ(run.game.readAnswer(prompt), "ab");
    run.writer.finish(run.screen);
    EXPECT_EQ(run.screen.width(), 80);
    EXPECT_EQ(run.console.rows()[0], prompt + "ab");
    EXPECT_EQ(run.console.rows()[1], "");
}

TEST(WindowsEdition, InsertShowsTheHalfBlockAndEndTheUnderline) {
    Played run;
    std::vector<CursorLook> looks;
    // The look is noted before a batch is handed over, so it shows the effect of the batches
    // before it. Four batches give four looks: at the start, after "ab", after Home and Insert,
    // and after "x" and End. With the cursor at the start of the line, "x" goes in front of "ab".
    run.keyboard.onAwait = [&] { looks.push_back(run.console.look); };
    run.keyboard.batch(typedAb)
        .batch(typing({{vk::home, 0}, {vk::insert, 0}}))
        .batch(typing({{0x58, u'x'}, {vk::end, 0}}))
        .batch(typing({{vk::enter, u'\r'}}));
    EXPECT_EQ(run.game.readAnswer(prompt), "xab");
    const CursorLook underline{underlineSize, true}, halfBlock{halfBlockSize, true};
    EXPECT_EQ(looks, (std::vector{underline, underline, halfBlock, underline}));
}

}  // namespace
}  // namespace carryon::win
