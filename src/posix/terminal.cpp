#include "posix/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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
// /dev/null, so a closed input is simply the end of input.
void openStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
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
    return Size{size.ws_col, size.ws_row};
}

bool oneTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
           sa.st_rdev == sb.st_rdev;
}

// Everything the run learns of its surroundings before it changes anything.
struct Surroundings {
    OutputKind kind = OutputKind::transcript;
    std::string term;  // TERM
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
        description = std::make_unique<TerminalDescription>(term);
        if (::isatty(outputFd) == 1)
            kind = addressesCursor() ? OutputKind::terminal : OutputKind::dumbTerminal;
        utf8 = utf8Locale();
        shapes = cursorShapesFor(term);
        keyboardOnOutput = oneTerminal(inputFd, outputFd);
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
    bool addressesCursor() const {
        return !term.empty() && term != "dumb" && description->addressesCursor();
    }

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

std::unique_ptr<ScreenWriter> writerFor(const Surroundings& setting, ConsoleState& screen,
                                        const TerminalTraits& traits) {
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

} // namespace

// Members in the order they are made; they go in the reverse order, so the
// signal handlers stay until the terminal is handed back.
struct Terminal::Impl final : Display {
    Surroundings setting;
    const TerminalDescription& description = *setting.description;
    TerminalSetup setup = setting.kind == OutputKind::terminal && setting.keyboardOnOutput
                              ? terminalSetup(description.lookup(), setting.term)
                              : TerminalSetup{};
    Signals signals;
    TerminalMode mode{inputFd, outputFd, setting.kind == OutputKind::terminal,
                      ModeBytes{setup.enter, setup.leave}};
    ConsoleState screen{std::min(setting.size.columns, modelLimit),
                        std::min(setting.size.rows, modelLimit)};
    InputPump keyboard{inputFd, keySettings(), signals.wakeFd(), [this] { actOnSignals(); }};
    Output output{outputFd, setting.kind, writerFor(setting, screen, traits()), mode};
    bool cursorStyleKnown = false;
    bool askedMore = false;

    Impl() { askTerminal(); }

    DecoderSettings keySettings() const {
        DecoderSettings keys{mode.eraseCharacter(), setting.utf8};
        if (mode.keyboardIsTerminal()) keys.describedKeys = describedKeys(description.lookup());
        setup.applyTo(keys);
        if (auto kbs = description.lookup()("kbs"); kbs && kbs->size() == 1)
            keys.backspace = static_cast<unsigned char>(kbs->front());
        return keys;
    }

    // The queries go out at start, and what else there is to ask once the
    // terminal has answered them; nothing waits for them: the decoder keeps
    // the answers out of the keys whenever they come, and the frames after
    // an answer take it into account.
    void askTerminal() {
        // An output that is gone is found by the first frame.
        if (!setup.queries.empty() && TerminalMode::write(outputFd, setup.queries)) {
            keyboard.expectReplies(answerTime);
            keyboard.onReplies([this] { askMore(); });
        }
    }

    // Once the terminal has said what it is, what else it is asked, once.
    void askMore() {
        if (askedMore || !keyboard.replies().deviceAttributes) return;
        askedMore = true;
        const std::string more = setup.followUpQueries(keyboard.replies());
        if (!more.empty() && TerminalMode::write(outputFd, more)) keyboard.expectReplies(answerTime);
    }

    // The keys read meanwhile are dropped: the run is over.
    void collectLateAnswers() noexcept {
        try {
            keyboard.collectOwedReplies();
        } catch (const TerminalError&) {
            // The input cannot be read: nothing more can come from it either.
        }
    }

    // The one place where what the renderer may use is read from the
    // terminal's description. The cursor shape it gives back is the entry's;
    // the style the terminal answers comes after it, with the leave bytes.
    TerminalTraits traits() const {
        const CapabilityLookup lookup = description.lookup();
        TerminalTraits traits{setting.utf8, setting.shapes, insertsAndDeletes(lookup),
                              cursorShapeRestore(TerminalReplies{}, lookup)};
        traits.saveRestore = lookup("sc") == "\x1b" "7" && lookup("rc") == "\x1b" "8";
        traits.lateWrap = description.flag("xenl");
        return traits;
    }

    // Once the answers are in (the cursor style, or the device attributes
    // that come after it), what they tell is given back last.
    void takeAnswers() {
        const TerminalReplies& replies = keyboard.replies();
        if (cursorStyleKnown || !(replies.cursorStyle || replies.deviceAttributes)) return;
        if (!replies.cursorStyle && keyboard.repliesOwed()) return;
        cursorStyleKnown = true;
        mode.setLeaveBytes(setup.leave + cursorShapeRestore(keyboard.replies(), description.lookup()));
    }

    void present(const ConsoleState& shown) override {
        takeAnswers();
        output.present(shown);
    }

    // The last frame first; the answers still owed are awaited while the
    // keyboard is still raw, so that none is echoed either.
    ~Impl() override {
        output.writeLastFrameQuietly(screen);
        collectLateAnswers();
        takeAnswers();
        mode.leave();
    }

    void actOnSignals() {
        const PendingSignals pending = signals.take();
        if (pending.stop)
            suspend();
        else if (pending.continued)
            takeAgain();
        else if (pending.resized)
            redraw();
    }

    // A stop asked for from outside: the terminal handed back, the stop, and
    // on the continue the terminal taken again and the screen drawn afresh.
    void suspend() {
        takeAnswers();
        output.handBackForStop(screen);
        mode.leave();
        signals.stopAsRequested();
        signals.take();  // the continue that ended the stop is this one
        takeAgain();
    }

    void takeAgain() {
        mode.enter();
        redraw();
    }

    // The screen keeps its size; rows and columns beyond the terminal's are
    // simply not shown.
    void redraw() {
        const Size size = reportedSize().value_or(setting.size);
        takeAnswers();
        output.redraw(screen, size.columns, size.rows);
    }
};

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}
Terminal::~Terminal() = default;
ConsoleState& Terminal::screen() { return impl_->screen; }
Keyboard& Terminal::keyboard() { return impl_->keyboard; }
Display& Terminal::display() { return *impl_; }

void Terminal::close() {
    try {
        impl_->output.writeLastFrame(impl_->screen);
    } catch (const EndOfRun&) {
        // The output is gone: nothing more is owed to it.
    }
}

} // namespace carryon
