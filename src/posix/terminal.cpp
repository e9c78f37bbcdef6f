#include "posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "posix/hang_up.hpp"
#include "posix/input_pump.hpp"
#include "posix/output.hpp"
#include "posix/signals.hpp"
#include "posix/terminal_mode.hpp"
#include "posix/terminfo.hpp"
#include "terminal/described_keys.hpp"
#include "terminal/dumb_terminal.hpp"
#include "terminal/renderer.hpp"
#include "terminal/terminal_setup.hpp"
#include "terminal/transcript.hpp"

namespace carryon {
namespace {

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

// A closed standard descriptor would be taken by the next pipe() or open(),
// and the run would read or write the wrong thing: each closed one gets
// /dev/null, so a closed input is simply the end of input. One poll tells
// which are closed (POLLNVAL).
void openStandardDescriptors() {
    pollfd standard[] = {{.fd = STDIN_FILENO, .events = 0, .revents = 0},
        {.fd = STDOUT_FILENO, .events = 0, .revents = 0}, {.fd = STDERR_FILENO, .events = 0, .revents = 0}};
    if (::poll(standard, std::size(standard), 0) < 0) throw systemError("poll");
    for (const pollfd& descriptor : standard) {
        if (!(descriptor.revents & POLLNVAL)) continue;
        const int fd = descriptor.fd;
        const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (null < 0) throw systemError("/dev/null");
        if (null != fd) {  // a lower one was closed too and is open now
            ::close(null);
            throw TerminalError("standard descriptors could not be opened");
        }
    }
}

struct Size {
    int columns = 80;
    int rows = 25;
};

std::optional<Size> reportedSize() {
    winsize size{};
    if (::ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return Size{.columns = size.ws_col, .rows = size.ws_row};
}

// Whether `fd` is the same device as `terminal`, which is one.
bool onTerminal(int fd, int terminal) {
    struct stat sa {
    }, sb{};
    return ::fstat(fd, &sa) == 0 && ::fstat(terminal, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// Everything the run learns of its surroundings before it changes anything.
struct Surroundings {
    OutputKind kind = OutputKind::transcript;
    std::string term;                                  // TERM
    std::unique_ptr<TerminalDescription> description;  // of TERM
    bool utf8 = true;
    CursorShapes shapes = CursorShapes::xterm;
    // The keyboard is the terminal the output goes to: its answers to
    // queries come back as input, and the modes set there change its keys.
    bool keyboardOnOutput = false;
    Size size;  // the terminal's; 80 x 25 where it reports none

    Surroundings() {
        openStandardDescriptors();
        const char* name = std::getenv("TERM");
        term = name ? name : "";
        const bool outputIsTerminal = ::isatty(outputFd) == 1;
        keyboardOnOutput = outputIsTerminal && onTerminal(inputFd, outputFd);
        // Read only where a terminal shows the game or types its keys, and
        // an entry can tell something: a dumb terminal's has no keys.
        const bool described = (outputIsTerminal || ::isatty(inputFd) == 1) && !dumb();
        description = std::make_unique<TerminalDescription>(described ? term : "");
        if (outputIsTerminal) kind = addressesCursor() ? OutputKind::terminal : OutputKind::dumbTerminal;
        utf8 = utf8Locale();
        shapes = cursorShapesFor(term);
        if (kind == OutputKind::transcript) return;
        if (const auto reported = reportedSize()) {
            if (kind == OutputKind::terminal && reported->rows == 1)
                throw TerminalError("the terminal has one row; the game needs at least two");
            size.columns = reported->columns;
            if (reported->rows >= 2) size.rows = reported->rows;
        }
    }

    // A terminal whose entry says it cannot place its cursor plays line by
    // line; one with no entry at all is taken to be xterm-like.
    bool addressesCursor() const { return !dumb() && description->addressesCursor(); }
    bool dumb() const { return term.empty() || term == "dumb"; }

    // From the locale's name alone: the game uses none of the C library's
    // locale, so the start loads none (setlocale reads a dozen files).
    static bool utf8Locale() {
        const auto variable = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string_view(value ? value : "");
        };
        return localeIsUtf8(variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG"));
    }

    // Which cursor shape sequences the terminal understands, by its TERM.
    static CursorShapes cursorShapesFor(std::string_view term) {
        if (term.starts_with("linux")) return CursorShapes::linuxConsole;
        // GNU screen lacks them; tmux (which may also call itself screen) has them.
        if (term.starts_with("screen") && !std::getenv("TMUX")) return CursorShapes::none;
        return CursorShapes::xterm;
    }
};

// Insert and delete character only where the entry lists them; without an
// entry, rows are rewritten, which every terminal shows right.
bool insertsAndDeletes(const CapabilityLookup& lookup) {
    return (lookup("ich") || lookup("ich1")) && (lookup("dch") || lookup("dch1"));
}

// The strings that drive a terminal whose cursor addressing is not ANSI's,
// or nothing for an ANSI one (and where there is no entry at all). Without
// clear, the top left corner and ed clear; without either, the renderer
// erases the rows one by one. The cursor is hidden only where it can be
// shown again.
std::optional<EntryStrings> entryStrings(const TerminalDescription& description) {
    const CapabilityLookup lookup = description.lookup();
    if (addressesInAnsi(lookup)) return std::nullopt;
    const std::optional<std::string> cup = lookup("cup");
    EntryStrings strings{
        .cursorAddress = [&description, format = *cup](int row,
                             int column) { return description.withParameters(format, row - 1, column - 1); },
        .clear = lookup("clear").value_or(""),
    };
    if (strings.clear.empty() && lookup("ed")) strings.clear = strings.cursorAddress(1, 1) + *lookup("ed");
    if (lookup("civis") && lookup("cnorm")) {
        strings.hideCursor = *lookup("civis");
        strings.showCursor = *lookup("cnorm");
    }
    return strings;
}

std::unique_ptr<ScreenWriter> writerFor(
    const Surroundings& setting, ConsoleState& screen, const TerminalTraits& traits) {
    if (setting.kind == OutputKind::terminal) {
        auto renderer = std::make_unique<Renderer>(traits, screen.width(), screen.height());
        renderer->invalidate(setting.size.columns, setting.size.rows);
        return renderer;
    }
    if (setting.kind == OutputKind::dumbTerminal)
        return std::make_unique<DumbTerminal>(screen, setting.utf8, setting.size.columns);
    return std::make_unique<Transcript>(screen, setting.utf8);
}

// How long after the queries their answers are owed: the end of a run
// within that time waits for them, so that none comes after the run, into
// the shell's input. Slow links and multiplexers delay answers by up to a
// second; a terminal that has not answered in longer never will, and costs
// nothing at the end.
constexpr int answerTime = 1500;  // milliseconds

// What the run asks of a terminal it draws on and reads keys from.
TerminalSetup setupFor(const Surroundings& setting) {
    if (setting.kind != OutputKind::terminal || !setting.keyboardOnOutput) return {};
    return terminalSetup(setting.description->lookup(), setting.term);
}

// The key decoder's settings: from the keyboard's own settings as the mode
// saved them, from what the setup asked of the terminal, and from its
// description.
DecoderSettings keySettings(
    const TerminalMode& mode, const TerminalSetup& setup, const TerminalDescription& description, bool utf8) {
    DecoderSettings keys{.erase = mode.eraseCharacter(), .utf8 = utf8};
    if (mode.keyboardIsTerminal()) keys.describedKeys = describedKeys(description.lookup());
    setup.applyTo(keys);
    if (auto kbs = description.lookup()("kbs"); kbs && kbs->size() == 1)
        keys.backspace = static_cast<unsigned char>(kbs->front());
    return keys;
}

}  // namespace

// The parts of the run are made by start(), one step after another, each
// from what the steps before it learnt, and taken down by ~Impl in the
// reverse order, so that the signal handlers stay until the terminal is
// handed back. Only `setting` (which changes nothing) and the description
// it read come before: everything else waits for its step. What the first
// frame does not need waits for finishStart(), right after that frame's
// write, or before the first key if one was typed ahead.
struct Terminal::Impl final : Display {
    Surroundings setting;
    const TerminalDescription& description = *setting.description;
    TerminalSetup setup;
    std::optional<Signals> signals;
    std::optional<TerminalMode> mode;
    std::optional<ConsoleState> screen;
    std::optional<InputPump> keyboard;
    std::optional<Output> output;
    bool opened = false;   // the opening() went out
    bool started = false;  // finishStart() ran
    bool cursorStyleKnown = false;
    bool askedMore = false;

    Impl() { start(); }

    // Should a step throw, the parts made so far go in the reverse order.
    void start() {
        setup = setupFor(setting);
        signals.emplace(Signals::Install::faultsFirst);
        mode.emplace(inputFd, outputFd, setting.kind == OutputKind::terminal,
            ModeBytes{.enter = setup.enter, .leave = setup.leave});
        screen.emplace(std::min(setting.size.columns, modelLimit), std::min(setting.size.rows, modelLimit));
        // Its settings and the wake pipe come with finishStart().
        keyboard.emplace(inputFd, DecoderSettings{}, -1, [this] { actOnSignals(); });
        keyboard->readyBeforeUse([this] { finishStart(); });
        output.emplace(outputFd, setting.kind, writerFor(setting, *screen, traits()), *mode,
            outputControlsRun(), [this] { finishStart(); });
    }

    // The key decoder's settings, then the handlers of the signals held
    // back since the start and the pipe by which they wake the waits. A
    // signal that came meanwhile is acted on now; one that ends the run
    // waits, as in any wait, for the answers the queries just sent are
    // owed: the main loop's next wait ends the run by it.
    void finishStart() {
        if (std::exchange(started, true)) return;
        keyboard->setKeys(keySettings(*mode, setup, description, setting.utf8));
        {
            const EndingsHeld held(keyboard->repliesOwed());
            signals->installRest();
        }
        keyboard->setWakeFd(signals->wakeFd());
    }

    // The last frame first; the answers still owed are awaited while the
    // keyboard is still raw, so that none is echoed either, and none is left
    // to the shell.
    ~Impl() override {
        output->writeLastFrameQuietly(*screen);
        collectLateAnswers();
        takeAnswers();
        if (const int ending = signals->take().ending) endBy(ending);
        mode->leave();
        output.reset();
        keyboard.reset();
        screen.reset();
        mode.reset();
        signals.reset();
    }

    // Once the terminal has said what it is, what else it is asked, once.
    void askMore() {
        if (askedMore || !keyboard->replies().deviceAttributes) return;
        askedMore = true;
        const std::string more = setup.followUpQueries(keyboard->replies());
        if (!more.empty() && TerminalMode::write(outputFd, more)) keyboard->expectReplies(answerTime);
    }

    bool outputControlsRun() const {
        if (setting.kind == OutputKind::transcript) return false;
        return setting.keyboardOnOutput ? keyboard->inputControlsRun() : controlsRun(outputFd);
    }

    // What the terminal is sent before anything else: the modes' enter bytes
    // and the queries, ahead of the first frame drawn once its input holds
    // nothing typed before them. What was typed ahead was typed in the
    // terminal's own modes; and an answer queued after it would have to be
    // read through it, so that N typed ahead would end the run with the
    // rest, which the player typed for the shell, taken from the shell.
    // Nothing waits for the answers: the decoder keeps them out of the keys
    // whenever they come, and the frames after an answer take it into
    // account.
    std::string opening() {
        if (opened || !keyboard->inputFoundEmpty()) return {};
        opened = true;
        if (!setup.queries.empty()) {
            keyboard->expectReplies(answerTime);
            keyboard->onReplies([this] { askMore(); });
        }
        return mode->enterBytes() + setup.queries;
    }

    // The answers owed are taken, and nothing more is asked: the run is
    // ending, or stopping, and a question now would only make it wait longer.
    void collectLateAnswers(InputPump::KeysMeanwhile keys = InputPump::KeysMeanwhile::drop) noexcept {
        keyboard->onReplies({});
        try {
            keyboard->collectOwedReplies(keys);
        } catch (const TerminalError&) {
            // The input cannot be read: nothing more can come from it either.
        }
    }

    // The one place where what the renderer may use is read from the
    // terminal's description. The cursor shape it gives back is the entry's;
    // the style the terminal answers comes after it, with the leave bytes.
    TerminalTraits traits() const {
        const CapabilityLookup lookup = description.lookup();
        std::optional<EntryStrings> own = entryStrings(description);
        const bool ansi = !own;
        const bool insertMode = lookup("smir") && lookup("rmir");
        return {
            .utf8 = setting.utf8,
            .shapes = ansi ? setting.shapes : CursorShapes::none,
            .insertDelete = ansi && insertsAndDeletes(lookup),
            .cursorShapeRestore = cursorShapeRestore(TerminalReplies{}, lookup),
            .saveRestore = ansi &&
                           lookup("sc") == "\x1b"
                                           "7" &&
                           lookup("rc") == "\x1b"
                                           "8",
            .lateWrap = description.flag("xenl"),
            .enterInsert = insertMode ? *lookup("smir") : std::string(),
            .exitInsert = insertMode ? *lookup("rmir") : std::string(),
            .moveInInsert = description.flag("mir"),
            .eraseLine = lookup("el").value_or(""),
            .lineFeedScrolls = lookup("ind") == "\n" && !description.flag("db"),
            .entryStrings = std::move(own),
        };
    }

    // Once the answers are in (the cursor style, or the device attributes
    // that come after it), what they tell is given back last.
    void takeAnswers() {
        const TerminalReplies& replies = keyboard->replies();
        if (cursorStyleKnown || !(replies.cursorStyle || replies.deviceAttributes)) return;
        if (!replies.cursorStyle && keyboard->repliesOwed()) return;
        cursorStyleKnown = true;
        mode->setLeaveBytes(setup.leave + cursorShapeRestore(replies, description.lookup()));
    }

    void present(const ConsoleState& shown) override {
        takeAnswers();
        output->present(shown, opening());
    }

    void actOnSignals() {
        const PendingSignals pending = signals->take();
        if (pending.ending) endBy(pending.ending);
        if (pending.stop)
            suspend();
        else if (pending.continued)
            takeAgain();
        else if (pending.resized)
            redraw();
    }

    // A signal that ends the run, held back while answers were owed: they
    // are taken first, then the run ends by it as its handler would have.
    [[noreturn]] void endBy(int number) {
        collectLateAnswers();
        takeAnswers();
        Signals::endBy(number);
    }

    // A stop asked for from outside: the answers still owed taken, the
    // terminal handed back, the stop, and on the continue the terminal
    // taken again and the screen drawn afresh.
    void suspend() {
        collectLateAnswers(InputPump::KeysMeanwhile::keep);
        if (const int ending = signals->take().ending) endBy(ending);
        takeAnswers();
        output->handBackForStop(*screen);
        mode->leave();
        signals->stopAsRequested();
        signals->take();  // the continue that ended the stop is this one
        takeAgain();
    }

    void takeAgain() {
        mode->enter();
        redraw();
    }

    // The screen keeps its size; rows and columns beyond the terminal's are
    // simply not shown.
    void redraw() {
        const Size size = reportedSize().value_or(setting.size);
        takeAnswers();
        output->redraw(*screen, size.columns, size.rows);
    }
};

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}
Terminal::~Terminal() = default;
ConsoleState& Terminal::screen() { return *impl_->screen; }
Keyboard& Terminal::keyboard() { return *impl_->keyboard; }
Display& Terminal::display() { return *impl_; }

void Terminal::close() {
    try {
        impl_->output->writeLastFrame(*impl_->screen);
    } catch (const EndOfRun&) {
        // The output is gone: nothing more is owed to it.
    }
}

}  // namespace carryon
