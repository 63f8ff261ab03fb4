// Text-mode descriptors over Windows files: CreateFileW with read, write and
// delete sharing (a file open in an editor, or renamed meanwhile, is still
// searched), ReadFile for the raw bytes. The descriptor is a C runtime
// descriptor wrapping the handle, so it is an int like on POSIX; the line-end
// rules are shared (platform/text_mode_file.cpp).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/text_mode_file.h"
#include "platform/text_mode_raw.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

HANDLE handleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

ssize_t rawTextRead(int descriptor, void* buffer, std::size_t size) {
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return 0;
        }
        errno = errnoFromWin32(error);
        return -1;
    }
    return static_cast<ssize_t>(got);
}

bool rawTextRewind(int descriptor) {
    HANDLE handle = handleOf(descriptor);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (handle == INVALID_HANDLE_VALUE || !SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN)) {
        errno = EIO;
        return false;
    }
    return true;
}

int rawTextClose(int descriptor) {
    return _close(descriptor);  // closes the handle too
}

int rawTextTypeError(int descriptor) {
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return GetFileType(handle) == FILE_TYPE_DISK ? 0 : EINVAL;
}

// The type check at the open costs no extra call here: the listed file is
// opened as any other.
int textOpenListed(const char* path, std::int64_t) {
    return textOpen(path);
}

int textOpen(const char* path) {
    HANDLE handle = CreateFileW(toLongPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder opens only with backup semantics; say so plainly.
        const DWORD attributes = GetFileAttributesW(toLongPath(path).c_str());
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EISDIR
                    : errnoFromWin32(error);
        return -1;
    }
    // Only files on disk: a pipe, console or device could block the search
    // or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = EINVAL;
        return -1;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return -1;
    }
    LARGE_INTEGER size;
    if (!adoptTextDescriptor(descriptor, GetFileSizeEx(handle, &size) ? size.QuadPart : -1)) {
        _close(descriptor);
        errno = EMFILE;
        return -1;
    }
    return descriptor;
}

}  // namespace korvalin
