// Raw reads on Windows: the file is opened with no sharing, so a file that
// another program holds open gives a file that is not open.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/raw_reader.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

// Share mode 0 opens the file only if no other handle has it open, and blocks others while this
// one holds it. Each failure path returns before descriptor_ is assigned, except the last, which
// stores the negative result of _open_osfhandle.
RawFile::RawFile(const std::string& path) {
    HANDLE handle = CreateFileW(toLongPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return;
    }
    // Only disk files pass. The handle is closed here because no descriptor owns it yet.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = EINVAL;
        return;
    }
    // On success the descriptor owns the handle, so close() releases both through _close. On
    // failure the handle is still separate and is closed by hand.
    descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor_ < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
}

// Loops until `size` bytes are in or the file ends, so a count below `size` means end of file; -1
// means no descriptor or a read error.
std::ptrdiff_t RawFile::read(void* buffer, std::size_t size) {
    if (descriptor_ < 0) {
        errno = EBADF;
        return -1;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    char* out = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const std::size_t left = size - total;
        // ReadFile takes a DWORD count, so a request is split into pieces of at most 0x40000000
        // bytes: 3 GiB becomes three reads of 1 GiB.
        const DWORD wanted = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handle, out + total, wanted, &got, nullptr)) {
            // End of file keeps the bytes read so far; any other failure returns -1 and drops
            // them.
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            errno = EIO;
            return -1;
        }
        // A successful read of zero bytes is the end of a disk file; without this check the loop
        // would never stop.
        if (got == 0) {
            break;
        }
        total += got;
    }
    return static_cast<std::ptrdiff_t>(total);
}

bool RawFile::rewind() {
    if (descriptor_ < 0) {
        errno = EBADF;
        return false;
    }
    // _lseeki64 returns the new offset, so 0 is the only success.
    return ::_lseeki64(descriptor_, 0, SEEK_SET) == 0;
}

// A second call does nothing, since descriptor_ is already -1.
void RawFile::close() {
    if (descriptor_ >= 0) {
        ::_close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace korvalin
