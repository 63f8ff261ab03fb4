// The console on Windows: arguments from the UTF-16 command line, the UTF-8
// output code page, and a console control handler for Ctrl-C, Ctrl-Break and
// closing the window.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include "platform/console.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

struct StopRequests::State {
    void (*requestStop)() = nullptr;
    HANDLE finished = nullptr;  // set when the search has ended
    volatile LONG interrupts = 0;
    bool installed = false;
};

namespace {

// The guard in force; the handler runs on a thread of its own. A handler
// counts itself in `handlersRunning` before it looks at `current`, and the
// guard's end waits until none is running, so no handler ever uses a state
// that is gone (a Ctrl-C or a close that meets the program's end).
StopRequests::State* volatile current = nullptr;
volatile LONG handlersRunning = 0;

// How long closing the console waits for the search to end; the system
// ends the process a few seconds after the event whatever we do.
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI handleConsoleEvent(DWORD event) {
    StopRequests::State* state =
        static_cast<StopRequests::State*>(InterlockedCompareExchangePointer(
            reinterpret_cast<PVOID volatile*>(&current), nullptr, nullptr));
    if (state == nullptr) {
        return FALSE;
    }
    state->requestStop();
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The second one falls through to the default: the end.
            return InterlockedIncrement(&state->interrupts) == 1 ? TRUE : FALSE;
        default:
            WaitForSingleObject(state->finished, kCloseWaitMs);
            return TRUE;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    InterlockedIncrement(&handlersRunning);
    const BOOL handled = handleConsoleEvent(event);
    InterlockedDecrement(&handlersRunning);
    return handled;
}

}  // namespace

std::vector<std::string> commandArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) {
            LocalFree(wide);
        }
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(toUtf8(std::wstring(wide[i])));
    }
    LocalFree(wide);
    return arguments;
}

void useUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
}

bool isTerminal(std::FILE* stream) {
    DWORD mode = 0;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool useTerminalEscapes(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
        return false;
    }
    constexpr DWORD kVirtualTerminalProcessing = 0x0004;
    return (mode & kVirtualTerminalProcessing) != 0 ||
           SetConsoleMode(handle, mode | kVirtualTerminalProcessing) != 0;
}

bool isReadAsWritten(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

StopRequests::StopRequests(void (*requestStop)()) : state_(std::make_unique<State>()) {
    state_->requestStop = requestStop;
    state_->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    current = state_.get();
    state_->installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

StopRequests::~StopRequests() {
    finished();
    if (state_->installed) {
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    }
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&current), nullptr);
    // A handler that began before is let finish (finished() has released
    // one that waits for the search).
    while (InterlockedCompareExchange(&handlersRunning, 0, 0) != 0) {
        Sleep(1);
    }
    if (state_->finished != nullptr) {
        CloseHandle(state_->finished);
    }
}

void StopRequests::finished() {
    if (state_->finished != nullptr) {
        SetEvent(state_->finished);
    }
}

}  // namespace korvalin
