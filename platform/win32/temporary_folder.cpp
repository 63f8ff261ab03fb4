// The page folder on Windows: the variables are read in their UTF-16 form,
// so a folder name outside the ANSI code page survives.

#include <windows.h>

#include <vector>

#include "platform/system_services.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

// The variable's value, or "" when it is unset or empty.
std::string environmentValue(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetEnvironmentVariableW(name, buffer.data(), size);
    return length == 0 || length >= size ? std::string() : toUtf8(buffer.data(), length);
}

}  // namespace

std::string systemTemporaryFolder() {
    for (const wchar_t* name : {L"TEMPDIR", L"TEMP", L"TMP"}) {
        std::string value = environmentValue(name);
        if (!value.empty()) {
            return value;
        }
    }
    wchar_t buffer[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1) {
        return "C:\\Windows\\Temp";
    }
    if (length > 3 && buffer[length - 1] == L'\\') {
        --length;  // "C:\Temp\" -> "C:\Temp"; "C:\" stays
    }
    return toUtf8(buffer, length);
}

}  // namespace korvalin
