/*
 * Maps Win32 error codes to errno values and back through one table, and turns a Win32 code into
 * the system's message text. Both lookups scan the rows in order. Each Win32 code appears once,
 * but several codes share an errno value, so win32FromErrno returns the first row with that value.
 * Codes missing from the table become EIO one way and 0 the other.
 */
#include "platform/win32/system_errors.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

struct ErrorPair {
    unsigned long win32;
    int errnoValue;
};

// The first row of each errno value is the Win32 error it stands for when
// it is turned back into a text.
constexpr ErrorPair kErrors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
};

}  // namespace

int errnoFromWin32(unsigned long error) {
    for (const ErrorPair& pair : kErrors) {
        if (pair.win32 == error) {
            return pair.errnoValue;
        }
    }
    return EIO;
}

unsigned long win32FromErrno(int errorNumber) {
    for (const ErrorPair& pair : kErrors) {
        // First row wins: ENOENT gives ERROR_FILE_NOT_FOUND and EBUSY gives
        // ERROR_SHARING_VIOLATION. EIO has no row, so the fallback of errnoFromWin32 comes back as
        // 0.
        if (pair.errnoValue == errorNumber) {
            return pair.win32;
        }
    }
    return 0;
}

std::string win32ErrorText(unsigned long error) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here; LocalFree must release it. On failure it stays null, so length is never used.
    wchar_t* buffer = nullptr;
    // Language 0: the thread's, then the user's, then the system's language.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (buffer != nullptr) {
        text.assign(buffer, length);
        LocalFree(buffer);
    }
    // System texts usually end in a line break, sometimes after a space; all trailing ones are
    // stripped.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    // A code with no system text, say 12345, becomes "error 12345".
    return text.empty() ? "error " + std::to_string(error) : toUtf8(text);
}

}  // namespace korvalin
