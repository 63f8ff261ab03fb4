// Opening the page on Windows: the shell's "open" verb for the page, or
// given programs started directly with the page's path among their
// arguments. Both answer at once: the shell's verb has run when it
// returns, and a program that has started counts as opening the page.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/browser_launcher.h"
#include "platform/system_services.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

// `argument` quoted so that the C runtime of the started program reads it
// back as one argument: backslashes are doubled only before a quote.
std::wstring quoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

class ShellLauncher : public BrowserLauncher {
public:
    PageOpening openPage(const std::string& path) override {
        // The shell may hand the verb to a COM handler: this thread needs
        // COM for the call (a thread that has it already keeps its model).
        const HRESULT com =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::wstring file = toWide(path);
        const HINSTANCE result =
            ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (SUCCEEDED(com)) {
            CoUninitialize();
        }
        return reinterpret_cast<INT_PTR>(result) > 32 ? PageOpening::opened()
                                                      : PageOpening::failed();
    }
};

class ProgramLauncher : public BrowserLauncher {
public:
    explicit ProgramLauncher(std::vector<OpenerCommand> commands)
        : commands_(std::move(commands)) {}

    // The first command that starts opens the page.
    PageOpening openPage(const std::string& path) override {
        for (const OpenerCommand& command : commands_) {
            if (start(openerArguments(command, path))) {
                return PageOpening::opened();
            }
        }
        return PageOpening::failed();
    }

private:
    static bool start(const std::vector<std::string>& arguments) {
        std::wstring commandLine;
        for (const std::string& argument : arguments) {
            commandLine += (commandLine.empty() ? L"" : L" ") + quoteArgument(toWide(argument));
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // No handles inherited; the program gets no console of ours to hold.
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                            nullptr, nullptr, &startup, &process)) {
            return false;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }

    std::vector<OpenerCommand> commands_;
};

}  // namespace

std::unique_ptr<BrowserLauncher> makeCommandLauncher(std::vector<OpenerCommand> commands,
                                                     std::chrono::milliseconds /*patience*/) {
    return std::make_unique<ProgramLauncher>(std::move(commands));
}

std::unique_ptr<BrowserLauncher> makeProgramLauncher(const std::string& program,
                                                     std::chrono::milliseconds patience) {
    return makeCommandLauncher({OpenerCommand{program, {}}}, patience);
}

BrowserLauncher& systemBrowserLauncher() {
    static ShellLauncher launcher;
    return launcher;
}

}  // namespace korvalin
