// File readers over Windows files: CreateFileW with read, write and delete
// sharing (a file open in an editor, or renamed meanwhile, is still
// searched), ReadFile for the bytes. The handle is not inheritable.
#include <windows.h>

#include <cerrno>

#include "platform/file_reader.h"
#include "platform/file_reader_base.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"

namespace korvalin {
namespace {

class Win32FileReader final : public FileReaderBase {
public:
    Win32FileReader(HANDLE handle, std::int64_t size) : FileReaderBase(size), handle_(handle) {}
    ~Win32FileReader() override { CloseHandle(handle_); }
    Win32FileReader(const Win32FileReader&) = delete;
    Win32FileReader& operator=(const Win32FileReader&) = delete;

private:
    std::ptrdiff_t readRaw(void* buffer, std::size_t size) override {
        const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
                return 0;
            }
            errno = errnoFromWin32(error);
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }
    bool rewindRaw() override {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN)) {
            errno = EIO;
            return false;
        }
        return true;
    }

    HANDLE handle_;
};

}  // namespace

// The type check at the open costs no extra call here: the listed file is
// opened as any other.
std::unique_ptr<Reader> openListedFileReader(const std::string& path, std::int64_t) {
    return openFileReader(path);
}

// Opened by its path: the walk's folders are listed by their paths here.
std::unique_ptr<Reader> openListedFileReaderIn(const FolderAnchor&, const char*,
                                               const std::string& path, std::int64_t listedSize) {
    return openListedFileReader(path, listedSize);
}

std::unique_ptr<Reader> openFileReader(const std::string& path) {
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
        return nullptr;
    }
    // Only files on disk: a pipe, console or device could block the search
    // or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    LARGE_INTEGER size;
    return std::make_unique<Win32FileReader>(handle,
                                             GetFileSizeEx(handle, &size) ? size.QuadPart : -1);
}

}  // namespace korvalin
