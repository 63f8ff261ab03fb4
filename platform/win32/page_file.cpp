// The page writer on Windows. The page is written to a fresh private file
// beside its name and moved onto the name only when every byte was written,
// so the old page stays until the new one is whole. The name is never
// followed through a junction or symbolic link, and an existing page is
// replaced only when it is a plain file on disk with one link, owned by the
// user (or by the owner the user's new files get). The descriptor is a C
// runtime descriptor wrapping the handle, written with _write. The handle
// shares nothing but reading, so while its writer lives nobody can open the
// scratch file to delete it: that tells a scratch file a killed run left
// from one still being written.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <random>

#include "platform/page_file.h"
#include "platform/page_file_raw.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

ssize_t rawPageWrite(int descriptor, const char* data, std::size_t size) {
    const unsigned int chunk = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
    return ::_write(descriptor, data, chunk);
}

int rawPageClose(int descriptor) {
    return ::_close(descriptor) != 0 ? (errno != 0 ? errno : EIO) : 0;
}

void removePageScratch(const std::string& path) {
    DeleteFileW(toLongPath(path).c_str());
}

int removePageFile(const std::string& path) {
    if (DeleteFileW(toLongPath(path).c_str())) {
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : errnoFromWin32(error);
}

// A page with an open handle cannot be replaced: another run may hold it
// for a moment to check it before replacing it too, or a scanner may read
// it. Such a refusal is tried again for about a second before it counts.
int movePageIntoPlace(const std::string& scratch, const std::string& page) {
    const std::wstring from = toLongPath(scratch);
    const std::wstring to = toLongPath(page);
    for (DWORD attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        const DWORD error = GetLastError();
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!held || attempt == 20) {
            return errnoFromWin32(error);
        }
        Sleep(attempt * 5);
    }
}

namespace {

// True when the file's owner is this user, or the owner this process gives
// its new files (an elevated administrator's files belong to the
// Administrators group). A file system that keeps no owners passes.
bool ownedByUs(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = owner == nullptr;
    HANDLE token = nullptr;
    if (!ours && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            GetTokenInformation(token, kind, nullptr, 0, &size);
            std::string buffer(size, '\0');
            if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) {
                continue;
            }
            PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                         : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
            if (EqualSid(owner, sid)) {
                ours = true;
                break;
            }
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return ours;
}

// The user's security identifier as text ("S-1-5-21-..."); empty when the
// token cannot be read.
std::wstring userSidText() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return std::wstring();
    }
    std::wstring text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    wchar_t* converted = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                               &converted)) {
        text = converted;
        LocalFree(converted);
    }
    CloseHandle(token);
    return text;
}

// 0 when `path` is a folder of the user's own, reached through no junction
// or link; else the error number.
int isOwnFolder(const std::string& path) {
    HANDLE handle =
        CreateFileW(toLongPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return errnoFromWin32(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool own = GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && ownedByUs(handle);
    CloseHandle(handle);
    return own ? 0 : EPERM;
}

// 100-nanosecond ticks of a file time.
ULONGLONG ticksOf(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Removes the scratch pages beside `path`, a page name
// "<folder>\<prefix><digit>.html", that are the user's, have no writer any
// more and have been quiet for a while; others' files and scratch pages
// still being written stay. Failures are of no account: the page is written
// all the same.
void removeStaleScratchPages(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind(".html");
    if (slash == std::string::npos || dot == std::string::npos || dot < slash + 2) {
        return;
    }
    const std::string folder = path.substr(0, slash + 1);
    const std::string prefix = path.substr(slash + 1, dot - 1 - (slash + 1));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(toLongPath(folder + prefix + "*").c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG quiet = ULONGLONG{kScratchQuietSeconds} * 10000000;
    do {
        const std::string name = toUtf8(found.cFileName, wcslen(found.cFileName));
        // Only a file that looks quiet is opened at all: while it is open
        // here, its writer, between closing it and moving it into place,
        // could not move it.
        if (!isPageScratchName(name, prefix) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            ticksOf(now) <= ticksOf(found.ftLastWriteTime) + quiet) {
            continue;
        }
        // Sharing nothing: fails while the writer (or anyone) has it open.
        HANDLE scratch = CreateFileW(toLongPath(folder + name).c_str(),
                                     DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (scratch == INVALID_HANDLE_VALUE) {
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(scratch) == FILE_TYPE_DISK && GetFileInformationByHandle(scratch, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            info.nNumberOfLinks == 1 && ticksOf(now) > ticksOf(info.ftLastWriteTime) + quiet &&
            ownedByUs(scratch)) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            SetFileInformationByHandle(scratch, FileDispositionInfo, &disposition,
                                       sizeof disposition);
        }
        CloseHandle(scratch);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

int privatePageFolder(const std::string& temporaryFolder, std::string& folder) {
    const std::wstring sid = userSidText();
    if (sid.empty()) {
        folder = temporaryFolder;
        return EACCES;
    }
    folder = temporaryFolder + "\\korvalin-" + toUtf8(sid.data(), sid.size());
    const std::string& path = folder;
    // Protected from inheritance, with one entry: full access for the user.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return errnoFromWin32(GetLastError());
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(toLongPath(path).c_str(), &attributes);
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    LocalFree(descriptor);
    if (!made && error != ERROR_ALREADY_EXISTS) {
        return errnoFromWin32(error);
    }
    return isOwnFolder(path);
}

// A folder or a device is refused too.
int pageMayBeReplaced(const std::string& path) {
    HANDLE handle =
        CreateFileW(toLongPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : errnoFromWin32(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    int refused = 0;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        info.nNumberOfLinks != 1 || !ownedByUs(handle)) {
        refused = EPERM;
    }
    CloseHandle(handle);
    return refused;
}

PageFile openPageFile(const std::string& path) {
    removeStaleScratchPages(path);
    if (int refused = pageMayBeReplaced(path)) {
        errno = refused;
        return PageFile();
    }
    // A name of its own beside the page, made anew (CREATE_NEW never opens
    // what is already there, link or not).
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string scratch = path + ".";
        for (int i = 0; i < 6; ++i) {
            scratch += kLetters[pick(random)];
        }
        HANDLE handle = CreateFileW(toLongPath(scratch).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            errno = errnoFromWin32(error);
            return PageFile();
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            DeleteFileW(toLongPath(scratch).c_str());
            errno = EMFILE;
            return PageFile();
        }
        return PageFile(descriptor, scratch, path);
    }
    errno = EEXIST;
    return PageFile();
}

}  // namespace korvalin
