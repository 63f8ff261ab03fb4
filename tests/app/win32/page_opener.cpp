// Stands in for the browser in the window's smoke run: the prefix opens
// pages with it, and it appends the page's path (its one argument, UTF-8)
// and a line end to opened.txt beside itself. A window program, so that no
// console window comes up and takes the keyboard from the form. Exit status
// 0 when the path was written, 1 otherwise.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        return 1;
    }
    wchar_t self[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    std::wstring record(self);
    record.erase(record.find_last_of(L'\\') + 1);
    record += L"opened.txt";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, nullptr, 0, nullptr, nullptr);
    std::string page(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, &page[0], size, nullptr, nullptr);
    LocalFree(arguments);
    FILE* out = _wfopen(record.c_str(), L"ab");
    if (out == nullptr) {
        return 1;
    }
    std::fprintf(out, "%s\n", page.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
