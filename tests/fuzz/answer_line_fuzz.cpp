// Fuzzes the answer line. Arbitrary bytes, as a terminal might send them,
// go through the key decoder into the answer line and the field rules, on a
// screen whose size also comes from the input; after every key the line and
// the screen model must still be sound. A second pass plays the same bytes
// through the console's own readAnswer, editor and break, and there a small
// terminal fed the renderer's bytes must show the screen model after every
// batch. A broken rule aborts.
//
// The input:
//   byte 0   bit 0: the decoder reads UTF-8; bit 1: the erase character is
//            8 (else 127); bit 2: UTF-8 glyphs; bits 3-4: the cursor
//            shapes; bits 5-7: a screen size from `presetSizes`, or with 0
//            the width 1 + byte 1 % 132 and the height 2 + byte 2 % 42
//   byte 3   bits 0-6: the prompt's length; bit 7: the terminal saves and
//            restores the cursor and wraps late
//   then chunks: a header byte and the bytes that arrive together. The
//   header's low five bits count them (0 to 31), its high three bits pick
//   the time since the chunk before from `gaps`. The header 0xFF instead
//   resizes the terminal, to 1 + a % 160 columns by 1 + b % 60 rows from
//   the next two bytes a and b.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/answer_line.hpp"
#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/field_rules.hpp"
#include "console/keyboard.hpp"
#include "support/dumb_terminal_emulator.hpp"
#include "support/invariants.hpp"
#include "support/terminal_emulator.hpp"
#include "terminal/dumb_terminal.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/renderer.hpp"
#include "terminal/transcript.hpp"

// A broken rule aborts: libFuzzer keeps the input that did it.
#define REQUIRE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "answer_line_fuzz.cpp:%d: broken: %s\n", __LINE__, #condition);             \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// A check of tests/support that found a rule broken aborts with what broke.
#define REQUIRE_SOUND(check)                                                                                 \
    do {                                                                                                     \
        if (const std::string broken = (check); !broken.empty()) {                                           \
            std::fprintf(stderr, "answer_line_fuzz.cpp:%d: broken: %s\n", __LINE__, broken.c_str());         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace carryon {
namespace {

using Millis = KeyDecoder::Millis;

struct Size {
    int width, height;
};
constexpr std::array<Size, 7> presetSizes = {
    {{1, 2}, {2, 3}, {3, 2}, {24, 5}, {40, 10}, {80, 25}, {132, 43}}};

// Around the decoder's two waits, so that both run out or just do not.
// clang-format off
constexpr std::array<Millis, 8> gaps = {
    0, 1, 20, KeyDecoder::escapeWait - 1, KeyDecoder::escapeWait,
    KeyDecoder::sequenceWait - 1, KeyDecoder::sequenceWait, 2000};
// clang-format on

constexpr std::uint8_t resizeHeader = 0xFF;
constexpr std::size_t setupBytes = 4;
constexpr std::string_view promptText = "What are you going to bring? ";

struct Setup {
    DecoderSettings keys;
    TerminalTraits traits;
    Size size;
    Text prompt;
};

Setup readSetup(std::span<const std::uint8_t> bytes) {
    Setup setup;
    const std::uint8_t flags = bytes[0];
    setup.keys.utf8 = flags & 1;
    setup.keys.erase = (flags & 2) ? 8 : 127;
    setup.traits.utf8 = flags & 4;
    constexpr std::array<CursorShapes, 4> shapes = {
        CursorShapes::xterm, CursorShapes::linuxConsole, CursorShapes::none, CursorShapes::xterm};
    setup.traits.shapes = shapes[(flags >> 3) & 3];
    const unsigned preset = flags >> 5;
    setup.size = preset ? presetSizes[preset - 1] : Size{1 + bytes[1] % 132, 2 + bytes[2] % 42};
    setup.traits.saveRestore = setup.traits.lateWrap = bytes[3] & 0x80;
    for (std::size_t n = bytes[3] % 128; setup.prompt.size() < n;)
        setup.prompt += promptText.substr(0, n - setup.prompt.size());
    return setup;
}

// The screen model's output position stays inside the viewport; between
// the keys of an answer line it is never pendingWrap.
void checkScreen(const ConsoleState& screen, bool betweenKeys) {
    const Position at = screen.cursorPosition();
    REQUIRE(at.row >= 1 && at.row <= screen.viewportBottom());
    REQUIRE(at.column >= 1 && at.column <= screen.width() + 1);
    if (betweenKeys) REQUIRE(!screen.pendingWrap());
}

// A KeyText is one character code from 1 up, or code 0 and a scan code.
void checkKey(const KeyText& key) {
    REQUIRE(key.size() == 1 || key.size() == 2);
    REQUIRE((key.size() == 1) == (key[0] != '\0'));
}

// What the field rules take from a finished line must be a piece of it,
// and read back the same way. Only a comma or a double quote can make them
// refuse a line.
void checkFieldRules(std::string_view line) {
    const std::optional<Text> answer = parseAnswerLine(line);
    if (!answer) {
        REQUIRE(line.find_first_of(",\"") != std::string_view::npos);
        return;
    }
    REQUIRE_SOUND(testing::checkText(*answer));
    REQUIRE(line.find(*answer) != std::string_view::npos);
    const auto first = line.find_first_not_of(" \t\n");
    if (first != std::string_view::npos && line[first] == '"') {
        REQUIRE(answer->find('"') == Text::npos);
        REQUIRE(parseAnswerLine('"' + *answer + '"') == answer);
    } else {
        REQUIRE(answer->find(',') == Text::npos);
        REQUIRE(answer->empty() || answer->back() != ' ');
        REQUIRE(parseAnswerLine(*answer) == answer);
    }
}

// Where the console's output goes: a renderer writing to a terminal, and
// beside it, following the same screen model, the transcript written where
// there is none or (in the pass without `emulated`) a dumb terminal, whose
// bytes a small dumb terminal carries out without a fault. With `emulated`,
// a small terminal carries out the renderer's bytes and must then show the
// model; it costs most of a run, so only one pass has it.
class Output final : public Display {
public:
    Output(ConsoleState& screen, const Setup& setup, bool emulated)
        : renderer_(setup.traits, setup.size.width, setup.size.height),
          utf8_(setup.traits.utf8), abilities_{setup.traits.insertDelete, setup.traits.saveRestore,
                                        setup.traits.lateWrap},
          glyphs_(glyphTable(utf8_)), screen_(screen) {
        if (emulated) {
            terminal_.emplace(setup.size.width, setup.size.height, utf8_, abilities_);
            stream_ = std::make_unique<Transcript>(screen, utf8_);
        } else {
            stream_ = std::make_unique<DumbTerminal>(screen, utf8_, setup.size.width);
            paper_.emplace(setup.size.width, utf8_);
        }
    }
    void present(const ConsoleState& screen) override {
        std::string bytes;
        renderer_.frame(screen, bytes);
        showsModel(screen, bytes, screen.cursorStyle() != CursorStyle::hidden);
        stream_->frame(screen, transcribed_);
        checkTranscript();
    }
    // The terminal now has this size and contents nobody knows; its cursor
    // stays shown or hidden. As in the adapter, a resize is taken while the
    // console waits, after the frame: the dumb terminal has no rows from
    // before it to write on the terminal of the new size.
    void resize(int columns, int rows) {
        renderer_.invalidate(columns, rows);
        if (paper_) {
            stream_->frame(screen_, transcribed_);
            checkTranscript();
            paper_.emplace(columns, utf8_);
        }
        stream_->invalidate(columns, rows);
        if (!terminal_) return;
        const bool cursorShown = terminal_->cursorVisible();
        terminal_.emplace(columns, rows, utf8_, abilities_);
        terminal_->scramble("#");
        if (!cursorShown) terminal_->feed("\x1b[?25l");
    }
    void finish(const ConsoleState& screen) {
        std::string bytes;
        renderer_.finish(screen, bytes);
        showsModel(screen, bytes, true);
        stream_->finish(screen, transcribed_);
        checkTranscript();
    }

private:
    // After `bytes`, the terminal shows the model in every cell it has room
    // for but its bottom-right one (which is never written), and the cursor
    // at the output position when it is shown.
    void showsModel(const ConsoleState& screen, std::string_view bytes, bool cursorShown) {
        REQUIRE(bytes.find('\0') == std::string_view::npos);
        if (!terminal_) return;
        terminal_->feed(bytes);
        REQUIRE_SOUND(testing::showsModel(*terminal_, screen, glyphs_, cursorShown));
    }
    void checkTranscript() {
        REQUIRE(transcribed_.find('\0') == std::string::npos);
        if (paper_) {
            paper_->feed(transcribed_);
            for (const std::string& fault : paper_->faults()) {
                std::fprintf(stderr, "dumb terminal fault: %s\n", fault.c_str());
                std::abort();
            }
        }
        transcribed_.clear();
    }

    Renderer renderer_;
    bool utf8_;
    testing::TerminalAbilities abilities_;  // the terminal's, as the traits have them
    std::array<std::string, 256> glyphs_;
    const ConsoleState& screen_;
    std::unique_ptr<ScreenWriter> stream_;
    std::optional<testing::TerminalEmulator> terminal_;
    std::optional<testing::DumbTerminalEmulator> paper_;
    std::string transcribed_;
};

// Hands the decoder the input's chunks one at a time, each at its time.
class Typist {
public:
    Typist(std::span<const std::uint8_t> chunks, const Setup& setup, Output& output)
        : rest_(chunks), decoder_(setup.keys), output_(output) {}

    KeyDecoder& decoder() { return decoder_; }
    void wait(Millis milliseconds) { now_ += milliseconds; }

    // Lets the next chunk arrive; at the end of the input the decoder is
    // flushed once. False when nothing more can come.
    bool deliver() {
        if (rest_.empty()) {
            if (ended_) return false;
            ended_ = true;
            decoder_.flush();
            REQUIRE(!decoder_.deadline());  // nothing is left half read
            return true;
        }
        const std::uint8_t header = take(1)[0];
        if (header == resizeHeader) {
            const auto size = take(2);
            if (size.size() == 2) output_.resize(1 + size[0] % 160, 1 + size[1] % 60);
            return true;
        }
        now_ += gaps[header >> 5];
        const auto bytes = take(header & 0x1Fu);
        decoder_.feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, now_);
        return true;
    }

private:
    std::span<const std::uint8_t> take(std::size_t count) {
        const auto taken = rest_.first(std::min(count, rest_.size()));
        rest_ = rest_.subspan(taken.size());
        return taken;
    }

    std::span<const std::uint8_t> rest_;
    KeyDecoder decoder_;
    Output& output_;
    Millis now_ = 0;
    bool ended_ = false;
};

// ----- First pass: the answer line itself, checked after every key ------

// One answer line after another, as readAnswer drives them, with every
// rule of the line checked after every key.
class LineUnderTest {
public:
    LineUnderTest(ConsoleState& screen, Text prompt) : screen_(screen), prompt_(std::move(prompt)) {
        start();
    }

    // `waiting`: a further key has been decoded already (type-ahead).
    void key(const KeyText& key, bool waiting) {
        checkKey(key);
        const AnswerLine::Outcome outcome = line_->take(key, waiting);
        REQUIRE_SOUND(watch_->check(line_->line()));
        switch (outcome) {
        case AnswerLine::Outcome::goOn: break;
        case AnswerLine::Outcome::finished: finish(); break;
        case AnswerLine::Outcome::breakRequested:
            // The run would end here; the next one starts on a clear screen.
            writeBreakTexts(screen_);
            screen_.lineEnd();
            screen_.clearScreen();
            start();
            break;
        }
    }

private:
    void start() {
        screen_.putText(prompt_);
        line_.emplace(screen_);
        watch_.emplace(screen_);
        REQUIRE_SOUND(watch_->check(line_->line()));
    }

    void finish() {
        const Text text = line_->line().text;
        checkFieldRules(text);
        screen_.lineEnd();
        if (!parseAnswerLine(text)) writeRedoFromStart(screen_);
        start();
    }

    ConsoleState& screen_;
    Text prompt_;
    std::optional<AnswerLine> line_;
    std::optional<testing::AnswerLineWatch> watch_;
};

void fuzzAnswerLine(const Setup& setup, std::span<const std::uint8_t> chunks) {
    ConsoleState screen(setup.size.width, setup.size.height);
    Output output(screen, setup, false);
    Typist typist(chunks, setup, output);
    LineUnderTest line(screen, setup.prompt);
    KeyDecoder& decoder = typist.decoder();
    while (typist.deliver()) {
        while (decoder.hasKey()) {
            const KeyText key = decoder.takeKey();
            line.key(key, decoder.hasKey());
        }
        output.present(screen);
    }
    output.finish(screen);
}

// ----- Second pass: the console's own readAnswer ------------------------

// The keys the typist delivers; the screen is checked whenever the console
// looks for one.
class TypedKeyboard final : public Keyboard {
public:
    TypedKeyboard(Typist& typist, const ConsoleState& screen) : typist_(typist), screen_(screen) {}

    KeyText pollKey() override {
        // A shown cursor means the answer line editor waits for a key.
        checkScreen(screen_, screen_.cursorStyle() != CursorStyle::hidden);
        KeyText key = typist_.decoder().takeKey();
        if (!key.empty()) checkKey(key);
        return key;
    }
    bool keyWaiting() override { return typist_.decoder().hasKey(); }
    void discardKeys() override { typist_.decoder().clear(); }
    void awaitKey() override {
        while (!typist_.decoder().hasKey())
            if (!typist_.deliver()) throw EndOfRun{};
    }
    void pause(int milliseconds) override { typist_.wait(milliseconds); }

private:
    Typist& typist_;
    const ConsoleState& screen_;
};

void fuzzReadAnswer(const Setup& setup, std::span<const std::uint8_t> chunks) {
    ConsoleState screen(setup.size.width, setup.size.height);
    Output output(screen, setup, true);
    Typist typist(chunks, setup, output);
    TypedKeyboard keyboard(typist, screen);
    Console console(screen, keyboard, output);
    bool more = true;
    while (more) {
        try {
            while (true) REQUIRE_SOUND(testing::checkText(console.readAnswer(setup.prompt)));
        } catch (const EndOfRun&) {
            // A break ends a run; the next one starts on a clear screen.
            more = typist.deliver();
            screen.clearScreen();
        }
    }
    output.finish(screen);
}

}  // namespace
}  // namespace carryon

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace carryon;
    if (size < setupBytes) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const Setup setup = readSetup(input.first(setupBytes));
    fuzzAnswerLine(setup, input.subspan(setupBytes));
    fuzzReadAnswer(setup, input.subspan(setupBytes));
    return 0;
}
