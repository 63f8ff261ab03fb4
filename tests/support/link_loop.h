// Windows only: a folder tree whose sub-folder "sub\up" leads back to its
// top, for the tests of walks through links. The tree lives in the caller's
// scratch folder, or (under Wine, which cannot make links) is the one the
// test harness made on the host side. Returns "" when neither can be had.
#pragma once

#include <windows.h>

#include <winioctl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "tests/support/scratch_folder.h"

namespace korvalin::test {

// A folder whose sub-folder "sub\up" leads back to it: a junction made here
// on Windows; under Wine (which cannot make one) a tree the test harness
// made with a host symbolic link, named by KORVALIN_LINK_LOOP.
inline std::string linkLoopTree(const ScratchFolder& folder) {
    const std::string root = folder / "loop";
    CreateDirectoryW(toWide(root).c_str(), nullptr);
    CreateDirectoryW(toWide(root + "\\sub").c_str(), nullptr);
    writeFile(root + "\\sub\\f.txt", "x");
    const std::string link = root + "\\sub\\up";
    CreateDirectoryW(toWide(link).c_str(), nullptr);
    std::unique_ptr<void, decltype(&CloseHandle)> handle(
        CreateFileW(toWide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
        &CloseHandle);
    const std::wstring target = L"\\??\\" + toWide(root);
    // A mount-point reparse buffer: tag, sizes, then the substitute name and
    // an empty print name, each ending in a zero.
    const WORD nameBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
    const WORD dataBytes = static_cast<WORD>(8 + nameBytes + 2 + 2);
    std::vector<unsigned char> buffer(8 + dataBytes, 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD printOffset = static_cast<WORD>(nameBytes + 2);
    std::memcpy(&buffer[0], &tag, 4);
    std::memcpy(&buffer[4], &dataBytes, 2);
    std::memcpy(&buffer[10], &nameBytes, 2);
    std::memcpy(&buffer[12], &printOffset, 2);
    std::memcpy(&buffer[16], target.c_str(), nameBytes);
    DWORD ignored = 0;
    if (handle.get() != INVALID_HANDLE_VALUE &&
        DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &ignored, nullptr)) {
        return root;
    }
    const DWORD size = GetEnvironmentVariableW(L"KORVALIN_LINK_LOOP", nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::vector<wchar_t> value(size);
    GetEnvironmentVariableW(L"KORVALIN_LINK_LOOP", value.data(), size);
    return toUtf8(value.data(), size - 1);
}

}  // namespace korvalin::test
