// Windows only: another process that holds a file open with no sharing at
// all (tests/platform/test_helper.cpp), for as long as the FileHolder lives.
// The constructor waits until the file is held and fails the test (holding()
// is false) when the helper cannot hold it; the destructor lets go and waits
// for the helper to end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace korvalin::test {

class FileHolder {
public:
    // `helper`: the helper program's path ("/" is taken as a backslash); `path`:
    // the file to hold.
    FileHolder(std::string helper, const std::string& path) {
        for (char& c : helper) {
            if (c == '/') {
                c = '\\';
            }
        }
        static LONG serial = 0;
        const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(InterlockedIncrement(&serial));
        const std::wstring readyName = L"korvalin-ready-" + tag;
        const std::wstring releaseName = L"korvalin-release-" + tag;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
        release_ = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
        std::wstring commandLine = L"\"" + toWide(helper) + L"\" \"" + toWide(path) + L"\" " +
                                   readyName + L" " + releaseName;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (ready_ == nullptr || release_ == nullptr ||
            !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start " << helper;
            return;
        }
        CloseHandle(process.hThread);
        holder_ = process.hProcess;
        HANDLE waits[] = {ready_, holder_};
        holding_ = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
        EXPECT_TRUE(holding_) << "the helper ended without holding " << path;
    }
    ~FileHolder() {
        if (holder_ != nullptr) {
            SetEvent(release_);
            WaitForSingleObject(holder_, INFINITE);
            CloseHandle(holder_);
        }
        for (HANDLE event : {ready_, release_}) {
            if (event != nullptr) {
                CloseHandle(event);
            }
        }
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return holding_; }

private:
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE holder_ = nullptr;
    bool holding_ = false;
};

// The folder of the running test program, with a trailing backslash.
inline std::string programFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::string path = toUtf8(buffer, length);
    return path.substr(0, path.find_last_of('\\') + 1);
}

}  // namespace korvalin::test
