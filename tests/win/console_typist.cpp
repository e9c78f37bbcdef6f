// carryon_console_typist: reaches a Windows console from outside the game
// that plays in it, for the tests under wine (whose tty console cannot type
// Ctrl+Break, nor Ctrl+C as a key, and shows neither the cursor's size nor
// the console's modes to its terminal).
//
//   run REPORT [--cursor SIZE,SHOWN] [--input-mode HEX] [--output-mode HEX]
//       [--buffer COLUMNS,ROWS] PROGRAM...
//       gives its console the cursor, modes and screen buffer size named, runs PROGRAM in
//       it and waits for it; writes to REPORT its own process id, the
//       console's modes and cursor before and after, PROGRAM's exit status,
//       and the characters of the keys left waiting in the console after it
//       ended (what the next program there would read); exits with
//       PROGRAM's status
//   keys PID VK/SCAN/CHAR/STATE...
//       puts a key-down and a key-up record of each key (numbers in hex)
//       into the input of the console of process PID
//   event PID ctrl-c|ctrl-break
//       raises that control event in the console of process PID; exits
//       with 3 where the system cannot
//   cursor PID
//       prints the cursor of the console of process PID: its size, and 1
//       or 0 for shown or hidden
//   resources FILE
//       prints the version and the product name of FILE's version
//       resource, and how many icons it has
// Errors go to standard error, with exit status 2.

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "carryon_console_typist: %s (Windows error %lu)\n", what, GetLastError());
    std::exit(2);
}

HANDLE openConsole(const wchar_t* name) {
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("cannot open the console");
    return handle;
}

void attach(const char* pid) {
    FreeConsole();
    if (!AttachConsole(std::strtoul(pid, nullptr, 10))) fail("cannot attach to the game's console");
}

// The console's modes and cursor, as the report writes them.
std::string consoleState(HANDLE input, HANDLE output) {
    DWORD inputMode = 0, outputMode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode) ||
        !GetConsoleCursorInfo(output, &cursor))
        fail("cannot read the console's modes");
    char line[128];
    std::snprintf(line, sizeof line, "input=%#lx output=%#lx cursor=%lu,%d", inputMode, outputMode,
        cursor.dwSize, cursor.bVisible ? 1 : 0);
    return line;
}

// The characters of the key-down records waiting in the console, read
// without waiting.
std::string keysLeft(HANDLE input) {
    std::string keys;
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(input, &waiting) && waiting > 0) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (record.EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar >= 32 &&
            key.uChar.UnicodeChar < 127)
            keys += static_cast<char>(key.uChar.UnicodeChar);
    }
    return keys;
}

DWORD runProgram(const std::string& commandLine) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        fail("cannot start the program");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// The console as the options ask for it before the program starts.
void setUp(HANDLE input, HANDLE output, int& arg, int argc, char** argv) {
    while (arg + 1 < argc && argv[arg][0] == '-') {
        const std::string option = argv[arg];
        const char* value = argv[arg + 1];
        arg += 2;
        if (option == "--cursor") {
            unsigned size = 0;
            int shown = 0;
            if (std::sscanf(value, "%u,%d", &size, &shown) != 2) fail("--cursor takes SIZE,SHOWN");
            const CONSOLE_CURSOR_INFO cursor{size, shown ? TRUE : FALSE};
            if (!SetConsoleCursorInfo(output, &cursor)) fail("cannot set the cursor");
        } else if (option == "--buffer") {
            short columns = 0, rows = 0;
            if (std::sscanf(value, "%hd,%hd", &columns, &rows) != 2) fail("--buffer takes COLUMNS,ROWS");
            if (!SetConsoleScreenBufferSize(output, {columns, rows})) fail("cannot size the screen buffer");
        } else if (option == "--input-mode" || option == "--output-mode") {
            const HANDLE handle = option == "--input-mode" ? input : output;
            if (!SetConsoleMode(handle, std::strtoul(value, nullptr, 16))) fail("cannot set the mode");
        } else {
            fail("unknown option");
        }
    }
}

// The console's control events are the game's: this program outlives them
// (a handler of its own, since ignoring Ctrl+C would pass to the game).
BOOL WINAPI outliveControlEvent(DWORD) { return TRUE; }

int run(int argc, char** argv) {
    if (argc < 4) fail("run REPORT [options] PROGRAM...");
    SetConsoleCtrlHandler(outliveControlEvent, TRUE);
    const HANDLE input = openConsole(L"CONIN$"), output = openConsole(L"CONOUT$");
    int arg = 3;
    setUp(input, output, arg, argc, argv);
    std::string commandLine;
    for (; arg < argc; ++arg)
        commandLine += (commandLine.empty() ? "\"" : " \"") + std::string(argv[arg]) + "\"";
    std::string report =
        "pid " + std::to_string(GetCurrentProcessId()) + "\nbefore " + consoleState(input, output) + "\n";
    FILE* file = std::fopen(argv[2], "w");
    if (!file || std::fputs(report.c_str(), file) < 0 || std::fflush(file) != 0)
        fail("cannot write the report");
    const DWORD status = runProgram(commandLine);
    report = "after " + consoleState(input, output) + "\nleft " + keysLeft(input) + "\nstatus " +
             std::to_string(status) + "\n";
    if (std::fputs(report.c_str(), file) < 0 || std::fclose(file) != 0) fail("cannot write the report");
    return static_cast<int>(status);
}

int typeKeys(int argc, char** argv) {
    attach(argv[2]);
    const HANDLE input = openConsole(L"CONIN$");
    for (int arg = 3; arg < argc; ++arg) {
        unsigned virtualKey = 0, scan = 0, character = 0, state = 0;
        if (std::sscanf(argv[arg], "%x/%x/%x/%x", &virtualKey, &scan, &character, &state) != 4)
            fail("a key is VK/SCAN/CHAR/STATE in hex");
        INPUT_RECORD records[2]{};
        for (int k = 0; k < 2; ++k) {
            records[k].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& key = records[k].Event.KeyEvent;
            key.bKeyDown = k == 0;
            key.wRepeatCount = 1;
            key.wVirtualKeyCode = static_cast<WORD>(virtualKey);
            key.wVirtualScanCode = static_cast<WORD>(scan);
            key.uChar.UnicodeChar = static_cast<WCHAR>(character);
            key.dwControlKeyState = state;
        }
        DWORD written = 0;
        if (!WriteConsoleInputW(input, records, 2, &written) || written != 2)
            fail("cannot write the records");
    }
    return 0;
}

int raiseEvent(char** argv) {
    const std::string name = argv[3];
    if (name != "ctrl-c" && name != "ctrl-break") fail("the events are ctrl-c and ctrl-break");
    attach(argv[2]);
    SetConsoleCtrlHandler(nullptr, TRUE);  // not this program's own end
    if (!GenerateConsoleCtrlEvent(name == "ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0)) {
        std::fprintf(stderr, "carryon_console_typist: this system cannot raise %s (Windows error %lu)\n",
            name.c_str(), GetLastError());
        return 3;
    }
    return 0;
}

int printCursor(char** argv) {
    attach(argv[2]);
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleCursorInfo(openConsole(L"CONOUT$"), &cursor)) fail("cannot read the cursor");
    std::printf("%lu %d\n", cursor.dwSize, cursor.bVisible ? 1 : 0);
    return 0;
}

std::string versionString(const std::vector<char>& data, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) return "-";
    std::string text;
    for (UINT k = 0; k + 1 < length && value[k]; ++k) text += static_cast<char>(value[k]);
    return text;
}

int printResources(char** argv) {
    const std::string file = argv[2];
    const std::wstring path(file.begin(), file.end());
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) fail("no version resource");
    const UINT icons = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    std::printf("version %s product %s icons %u\n", versionString(data, L"FileVersion").c_str(),
        versionString(data, L"ProductName").c_str(), icons);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "run") return run(argc, argv);
    if (command == "keys" && argc >= 3) return typeKeys(argc, argv);
    if (command == "event" && argc == 4) return raiseEvent(argv);
    if (command == "cursor" && argc == 3) return printCursor(argv);
    if (command == "resources" && argc == 3) return printResources(argv);
    std::fprintf(stderr, "usage: carryon_console_typist run|keys|event|cursor|resources ...\n");
    return 2;
}
