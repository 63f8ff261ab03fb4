// The page writer on Windows. The page is opened without following a
// junction or symbolic link at its name and is used only when it is a plain
// file on disk with one link, owned by the user (or by the owner the user's
// new files get); only then is it truncated. The descriptor is a C runtime
// descriptor wrapping the handle, written with _write.
#include <windows.h>

#include <aclapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/page_file.h"
#include "platform/win32/wide_text.h"

namespace korvalin {

namespace {

// Bytes kept before they go to the descriptor in one write.
constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

PageFile::PageFile(PageFile&& other) noexcept
    : descriptor_(other.descriptor_), error_(other.error_), buffer_(std::move(other.buffer_)) {
    other.descriptor_ = -1;
    other.error_ = 0;
    other.buffer_.clear();
}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        error_ = other.error_;
        buffer_ = std::move(other.buffer_);
        other.descriptor_ = -1;
        other.error_ = 0;
        other.buffer_.clear();
    }
    return *this;
}

PageFile::~PageFile() {
    close();
}

void PageFile::write(std::string_view text) {
    if (descriptor_ < 0 || error_ != 0) {
        return;
    }
    for (char c : text) {
        if (c == '\n') {
            buffer_ += '\r';
        }
        buffer_ += c;
    }
    if (buffer_.size() >= kFlushSize) {
        flush();
    }
}

void PageFile::flush() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && error_ == 0) {
        const unsigned int chunk = left > 0x40000000 ? 0x40000000u : static_cast<unsigned>(left);
        const int written = ::_write(descriptor_, data, chunk);
        if (written < 0) {
            error_ = errno != 0 ? errno : EIO;
            break;
        }
        if (written == 0) {
            error_ = EIO;  // no progress: treat as a failed write
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

int PageFile::close() {
    if (descriptor_ < 0) {
        return error_ != 0 ? error_ : EBADF;
    }
    if (error_ == 0) {
        flush();
    }
    // The descriptor is gone after close() even when it reports an error.
    if (::_close(descriptor_) != 0 && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    descriptor_ = -1;
    buffer_.clear();
    return error_;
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

}  // namespace

PageFile openPageFile(const std::string& path) {
    HANDLE handle = CreateFileW(toLongPath(path).c_str(), GENERIC_WRITE | READ_CONTROL,
                                FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return PageFile();
    }
    BY_HANDLE_FILE_INFORMATION info;
    int error = 0;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        error = EPERM;
    } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY) ||
               info.nNumberOfLinks != 1) {
        error = EPERM;  // a link planted at the name, or a second name for another file
    } else if (!ownedByUs(handle)) {
        error = EPERM;  // someone else's file in a shared folder
    } else if (!SetEndOfFile(handle)) {
        error = EIO;
    }
    if (error != 0) {
        CloseHandle(handle);
        errno = error;
        return PageFile();
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return PageFile();
    }
    return PageFile(descriptor);
}

namespace {

class SystemPageFileOpener : public PageFileOpener {
public:
    PageFile open(const std::string& path) override { return openPageFile(path); }
};

}  // namespace

PageFileOpener& systemPageFileOpener() {
    static SystemPageFileOpener opener;
    return opener;
}

}  // namespace korvalin
