#include "win/windows_console.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "win/frame_writer.hpp"
#include "win/record_keys.hpp"

namespace carryon::win {

// The records' numbers, as console_records.hpp has them, are the system's.
static_assert(held::rightAlt == RIGHT_ALT_PRESSED && held::leftAlt == LEFT_ALT_PRESSED);
static_assert(held::rightCtrl == RIGHT_CTRL_PRESSED && held::leftCtrl == LEFT_CTRL_PRESSED);
static_assert(
    held::shift == SHIFT_PRESSED && held::numLockOn == NUMLOCK_ON && held::enhanced == ENHANCED_KEY);
static_assert(vk::cancel == VK_CANCEL && vk::back == VK_BACK && vk::tab == VK_TAB);
static_assert(vk::clear == VK_CLEAR && vk::enter == VK_RETURN && vk::escape == VK_ESCAPE);
static_assert(vk::shift == VK_SHIFT && vk::control == VK_CONTROL && vk::menu == VK_MENU);
static_assert(vk::capital == VK_CAPITAL && vk::space == VK_SPACE);
static_assert(vk::prior == VK_PRIOR && vk::next == VK_NEXT && vk::end == VK_END && vk::home == VK_HOME);
static_assert(vk::left == VK_LEFT && vk::up == VK_UP && vk::right == VK_RIGHT && vk::down == VK_DOWN);
static_assert(vk::insert == VK_INSERT && vk::del == VK_DELETE);
static_assert(vk::leftWindows == VK_LWIN && vk::rightWindows == VK_RWIN);
static_assert(vk::numpad0 == VK_NUMPAD0 && vk::numpad9 == VK_NUMPAD9);
static_assert(vk::f1 == VK_F1 && vk::f12 == VK_F12);
static_assert(vk::numLock == VK_NUMLOCK && vk::scrollLock == VK_SCROLL);
static_assert(vk::leftShift == VK_LSHIFT && vk::rightMenu == VK_RMENU);
static_assert(vk::oem1 == VK_OEM_1 && vk::oemPlus == VK_OEM_PLUS && vk::oemComma == VK_OEM_COMMA);
static_assert(vk::oemMinus == VK_OEM_MINUS && vk::oemPeriod == VK_OEM_PERIOD);
static_assert(vk::oem2 == VK_OEM_2 && vk::oem3 == VK_OEM_3 && vk::oem4 == VK_OEM_4);
static_assert(vk::oem5 == VK_OEM_5 && vk::oem6 == VK_OEM_6 && vk::oem7 == VK_OEM_7);
static_assert(lightGreyOnBlack == (FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE));

namespace {

// ----- The hand-back -----------------------------------------------------
// What the console had at start, given back once from whichever way out
// comes first: the run's end, std::terminate, a crash, or (through the
// main thread) the control handler of a closing console.
struct Found {
    HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;
    DWORD inputMode = 0, outputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
};
Found found;
std::atomic<bool> owed{false};  // the console is to be handed back
HANDLE wakeEvent = nullptr;     // set by the control handler: the waits look
HANDLE handedBack = nullptr;    // set once the console is handed back
std::atomic<unsigned> ctrlCEvents{0}, breakEvents{0};
std::atomic<bool> closing{false};

// The look the cursor is given back with: as found, or an underline where
// it was hidden.
CONSOLE_CURSOR_INFO cursorToGiveBack() {
    if (found.cursor.bVisible) return found.cursor;
    return {underlineSize, TRUE};
}

// Whether each call took what it was given. Safe to call from any thread
// and more than once: only the first call acts.
bool handBack() noexcept {
    if (!owed.exchange(false)) return true;
    bool ok = SetConsoleMode(found.input, found.inputMode) != 0;
    ok = SetConsoleMode(found.output, found.outputMode) != 0 && ok;
    const CONSOLE_CURSOR_INFO cursor = cursorToGiveBack();
    ok = SetConsoleCursorInfo(found.output, &cursor) != 0 && ok;
    if (handedBack) SetEvent(handedBack);
    return ok;
}

[[noreturn]] void handBackAndAbort() {
    handBack();
    std::abort();
}

LONG WINAPI handBackOnCrash(EXCEPTION_POINTERS*) {
    handBack();
    return EXCEPTION_CONTINUE_SEARCH;
}

// How long a closing console waits for the run to hand it back; the
// system ends the process itself after 5 s.
constexpr DWORD closeWait = 3000;  // milliseconds

// Runs on a thread of the system's own: records, wakes the waits, and for
// a console that is going away waits until the main thread has handed it
// back, since the process ends when this returns.
BOOL WINAPI onControlEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        ++ctrlCEvents;
        SetEvent(wakeEvent);
        return TRUE;
    case CTRL_BREAK_EVENT:
        ++breakEvents;
        SetEvent(wakeEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        closing = true;
        SetEvent(wakeEvent);
        WaitForSingleObject(handedBack, closeWait);
        return TRUE;
    default: return FALSE;
    }
}

// The input modes of the run: none that acts on keys before the game sees
// them. Quick-edit can only be changed with the extended flags set.
constexpr DWORD runInputMode(DWORD mode) {
    constexpr DWORD cleared = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE |
                              ENABLE_VIRTUAL_TERMINAL_INPUT;
    return (mode & ~cleared) | ENABLE_EXTENDED_FLAGS;
}

// Owns a handle of the system's.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

HANDLE openConsole(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
}

std::string systemMessage(const char* what) {
    return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

InputRecord recordOf(const INPUT_RECORD& record) {
    switch (record.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        return {RecordKind::key, KeyRecord{.keyDown = key.bKeyDown != 0,
                                     .repeatCount = key.wRepeatCount,
                                     .virtualKey = key.wVirtualKeyCode,
                                     .scanCode = key.wVirtualScanCode,
                                     .character = static_cast<char16_t>(key.uChar.UnicodeChar),
                                     .controlKeys = key.dwControlKeyState}};
    }
    case MOUSE_EVENT: return {RecordKind::mouse, {}};
    case WINDOW_BUFFER_SIZE_EVENT: return {RecordKind::windowSize, {}};
    case FOCUS_EVENT: return {RecordKind::focus, {}};
    default: return {RecordKind::menu, {}};
    }
}

// ----- The keyboard ----------------------------------------------------------
class ConsoleKeyboard final : public Keyboard {
public:
    explicit ConsoleKeyboard(HANDLE input) : input_(input) {}

    KeyText pollKey() override {
        readToKey();
        return keys_.pollKey();
    }
    bool keyWaiting() override {
        readToKey();
        return keys_.keyWaiting();
    }
    void discardKeys() override {
        while (readRecord()) {}
        takeControlEvents();
        keys_.discardKeys();
    }
    void awaitKey() override {
        while (true) {
            readToKey();
            if (keys_.keyWaiting()) return;
            if (closing || inputEnded_) throw EndOfRun{};
            wait(INFINITE, true);
        }
    }
    void pause(int milliseconds) override {
        const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
        while (!closing && !inputEnded_) {
            const ULONGLONG now = GetTickCount64();
            if (now >= until) return;
            // Keys typed meanwhile wait in the console, read as they are taken.
            wait(static_cast<DWORD>(until - now), false);
            takeControlEvents();
        }
    }

private:
    void takeControlEvents() {
        for (unsigned n = ctrlCEvents.exchange(0); n > 0; --n) keys_.take(ControlEvent::ctrlC);
        for (unsigned n = breakEvents.exchange(0); n > 0; --n) keys_.take(ControlEvent::ctrlBreak);
    }
    // Reads records until a key is waiting or none is left to read.
    void readToKey() {
        takeControlEvents();
        while (!keys_.keyWaiting() && readRecord()) {}
    }
    // One record, if one is waiting. A console that can no longer be read
    // (it was closed) ends the input.
    bool readRecord() {
        if (inputEnded_) return false;
        DWORD waiting = 0, read = 0;
        INPUT_RECORD record{};
        if (!GetNumberOfConsoleInputEvents(input_, &waiting) ||
            (waiting > 0 && !ReadConsoleInputW(input_, &record, 1, &read))) {
            inputEnded_ = true;
            return false;
        }
        if (waiting == 0 || read == 0) return false;
        keys_.take(recordOf(record));
        return true;
    }
    // Until the control handler wakes it, a record comes (with `records`),
    // or `timeout` ms have passed.
    void wait(DWORD timeout, bool records) {
        const HANDLE handles[] = {wakeEvent, input_};
        if (WaitForMultipleObjects(records ? 2 : 1, handles, FALSE, timeout) == WAIT_FAILED)
            inputEnded_ = true;
    }

    HANDLE input_;
    RecordKeys keys_;
    bool inputEnded_ = false;
};

// ----- The console calls -----------------------------------------------------
// The calls of a frame on the window's cells, the window's top left at
// `origin`. A call that fails changes nothing the game goes by: the console
// was closed (its control event ends the run) or made smaller than the
// game's screen, whose cells outside it are not shown.
class ConsoleOutput final : public ConsoleCalls {
public:
    ConsoleOutput(HANDLE output, COORD origin, int width) : output_(output), origin_(origin), width_(width) {}

    void writeCells(const CellArea& area, std::span<const Cell> cells) override {
        // Older consoles take at most 64 KB of cells in one call.
        const int bandRows = std::max(1, maxCellsPerCall / area.columns);
        for (int first = 0; first < area.rows; first += bandRows) {
            const int rows = std::min(bandRows, area.rows - first);
            const auto from = static_cast<std::size_t>(first * area.columns);
            buffer_.resize(static_cast<std::size_t>(rows * area.columns));
            for (std::size_t k = 0; k < buffer_.size(); ++k) {
                buffer_[k].Char.UnicodeChar = static_cast<WCHAR>(cells[from + k].character);
                buffer_[k].Attributes = cells[from + k].attributes;
            }
            SMALL_RECT target = rectangle(area.top + first, area.left, rows, area.columns);
            WriteConsoleOutputW(output_, buffer_.data(),
                {static_cast<SHORT>(area.columns), static_cast<SHORT>(rows)}, {0, 0}, &target);
        }
    }
    void scrollUp(int bottom, int rows) override {
        const SMALL_RECT moved = rectangle(1 + rows, 1, bottom - rows, width_);
        const SMALL_RECT clip = rectangle(1, 1, bottom, width_);
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = lightGreyOnBlack;
        ScrollConsoleScreenBufferW(output_, &moved, &clip, origin_, &blank);
    }
    void placeCursor(Position at) override {
        SetConsoleCursorPosition(output_, coordinates(at.row, at.column));
    }
    void setCursorLook(CursorLook look) override {
        const CONSOLE_CURSOR_INFO info{look.size, look.visible ? TRUE : FALSE};
        SetConsoleCursorInfo(output_, &info);
    }
    void ring(std::uint64_t times) override;

private:
    static constexpr int maxCellsPerCall = 8000;

    COORD coordinates(int row, int column) const {
        return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
    }
    SMALL_RECT rectangle(int top, int left, int rows, int columns) const {
        const COORD from = coordinates(top, left);
        return {
            from.X, from.Y, static_cast<SHORT>(from.X + columns - 1), static_cast<SHORT>(from.Y + rows - 1)};
    }

    HANDLE output_;
    COORD origin_;
    int width_;
    std::vector<CHAR_INFO> buffer_;
};

// Under wine: wine's own export, which Windows has not.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows' consoles (conhost, Windows Terminal) ring at a BEL written as
// text with processed output on; wine's tty console sends nothing for that,
// but passes Beep on to its terminal as BEL, where Windows would play a
// tone that holds the program for its length.
void ConsoleOutput::ring(std::uint64_t times) {
    static const bool wine = underWine();
    constexpr std::uint64_t mostAtOnce = 8;
    const auto count = static_cast<DWORD>(std::min(times, mostAtOnce));
    if (wine) {
        for (DWORD n = 0; n < count; ++n) Beep(800, 100);
        return;
    }
    const std::wstring bells(count, L'\a');
    DWORD written = 0;
    WriteConsoleW(output_, bells.data(), count, &written, nullptr);
}

class ConsoleDisplay final : public Display {
public:
    ConsoleDisplay(HANDLE output, COORD origin, int width, int height, CursorLook look)
        : calls_(output, origin, width), writer_(calls_, width, height, look) {}
    void present(const ConsoleState& screen) override { writer_.frame(screen); }
    void finish(const ConsoleState& screen) { writer_.finish(screen); }

private:
    ConsoleOutput calls_;
    FrameWriter writer_;
};

}  // namespace

// ----- The console of the run ------------------------------------------------
struct WindowsConsole::Impl {
    Impl();
    ~Impl();
    void start();
    bool finish();

    Handle input, output;
    Handle wake, done;
    COORD origin{};
    ConsoleState screen;
    std::unique_ptr<ConsoleKeyboard> keyboard;
    std::unique_ptr<ConsoleDisplay> display;
    std::terminate_handler previousTerminate = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
    bool finished = false;

private:
    static ConsoleState windowScreen(HANDLE output, COORD& origin);
};

namespace {

HANDLE openedConsole(const wchar_t* name) {
    const HANDLE handle = openConsole(name);
    if (handle == INVALID_HANDLE_VALUE) {
        throw ConsoleError(systemMessage(
            "there is no console to play in: carryon needs a Windows console (Windows Terminal, or the "
            "console window that opens when it is started); terminals such as mintty are not one"));
    }
    return handle;
}

HANDLE newEvent(bool manualReset) {
    const HANDLE event = CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    if (!event) throw ConsoleError(systemMessage("cannot make an event to wait on"));
    return event;
}

}  // namespace

WindowsConsole::Impl::Impl()
    : input(openedConsole(L"CONIN$")), output(openedConsole(L"CONOUT$")), wake(newEvent(false)),
      done(newEvent(true)), screen(windowScreen(output.get(), origin)) {
    found = {.input = input.get(), .output = output.get()};
    if (!GetConsoleMode(input.get(), &found.inputMode) || !GetConsoleMode(output.get(), &found.outputMode) ||
        !GetConsoleCursorInfo(output.get(), &found.cursor))
        throw ConsoleError(systemMessage("the console does not tell its modes"));
    keyboard = std::make_unique<ConsoleKeyboard>(input.get());
    const CursorLook look{found.cursor.dwSize, found.cursor.bVisible != 0};
    display = std::make_unique<ConsoleDisplay>(output.get(), origin, screen.width(), screen.height(), look);
    start();
}

// W and H are the window's, not the buffer's: a buffer taller than its
// window (a console's scroll-back) is used only inside the window.
ConsoleState WindowsConsole::Impl::windowScreen(HANDLE output, COORD& origin) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info))
        throw ConsoleError(systemMessage("the console does not tell its size"));
    origin = {info.srWindow.Left, info.srWindow.Top};
    const int width = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, modelLimit);
    const int height = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 2, modelLimit);
    return ConsoleState(width, height);
}

// From here on the console is owed back on every way out.
void WindowsConsole::Impl::start() {
    wakeEvent = wake.get();
    handedBack = done.get();
    ctrlCEvents = 0;
    breakEvents = 0;
    closing = false;
    owed = true;
    previousTerminate = std::set_terminate(handBackAndAbort);
    previousFilter = SetUnhandledExceptionFilter(handBackOnCrash);
    // A process that ignores Ctrl+C passes that on to the processes it
    // starts; the game's handler takes it instead.
    SetConsoleCtrlHandler(nullptr, FALSE);
    if (!SetConsoleCtrlHandler(onControlEvent, TRUE) ||
        !SetConsoleMode(input.get(), runInputMode(found.inputMode)) ||
        // A BEL written as text rings only with processed output.
        !SetConsoleMode(output.get(), found.outputMode | ENABLE_PROCESSED_OUTPUT)) {
        const std::string message = systemMessage("the console refuses the modes of the game");
        finish();
        throw ConsoleError(message);
    }
}

// Gives everything back; whether the console took its modes back.
bool WindowsConsole::Impl::finish() {
    if (finished) return true;
    finished = true;
    const bool ok = handBack();
    SetConsoleCtrlHandler(onControlEvent, FALSE);
    SetUnhandledExceptionFilter(previousFilter);
    std::set_terminate(previousTerminate);
    return ok;
}

WindowsConsole::Impl::~Impl() {
    if (finished) return;
    display->finish(screen);
    finish();
}

WindowsConsole::WindowsConsole() : impl_(std::make_unique<Impl>()) {}
WindowsConsole::~WindowsConsole() = default;

ConsoleState& WindowsConsole::screen() { return impl_->screen; }
Keyboard& WindowsConsole::keyboard() { return *impl_->keyboard; }
Display& WindowsConsole::display() { return *impl_->display; }

// A console that is closing may refuse its modes: it is going away.
void WindowsConsole::close() {
    if (impl_->finished) return;
    impl_->display->finish(impl_->screen);
    if (!impl_->finish() && !closing) throw ConsoleError("the console did not take its modes back");
}

float WindowsClock::timeOfDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const long hundredths =
        ((now.wHour * 60L + now.wMinute) * 60L + now.wSecond) * 100L + now.wMilliseconds / 10;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

}  // namespace carryon::win
