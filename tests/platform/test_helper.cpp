// A helper process for the Windows tests.
//   korvalin_test_helper FILE READY_EVENT RELEASE_EVENT
//     opens FILE with no sharing at all (as some programs hold their
//     documents), sets READY_EVENT and keeps the file open until
//     RELEASE_EVENT is set;
//   korvalin_test_helper FILE
//     writes the one argument it was given, in UTF-8, to FILE.seen (it
//     stands in for the browser a launcher starts).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int hold(const wchar_t* path, const wchar_t* readyName, const wchar_t* releaseName) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, releaseName);
    if (file == INVALID_HANDLE_VALUE || ready == nullptr || release == nullptr) {
        return 1;
    }
    SetEvent(ready);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(file);
    return 0;
}

int record(const wchar_t* argument) {
    const std::wstring seen = std::wstring(argument) + L".seen";
    const int size = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argument, -1, utf8.data(), size, nullptr, nullptr);
    HANDLE file = CreateFileW(seen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size() - 1), &written, nullptr);
    CloseHandle(file);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4) {
        return hold(argv[1], argv[2], argv[3]);
    }
    if (argc == 2) {
        return record(argv[1]);
    }
    std::fputs("usage: korvalin_test_helper FILE [READY_EVENT RELEASE_EVENT]\n", stderr);
    return 2;
}
