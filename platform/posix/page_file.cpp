#include "platform/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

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
        ssize_t written = ::write(descriptor_, data, left);
        if (written < 0) {
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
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
    // The descriptor is gone after close() even when it reports an error;
    // it is never closed twice.
    if (::close(descriptor_) != 0 && error_ == 0 && errno != EINTR) {
        error_ = errno;
    }
    descriptor_ = -1;
    buffer_.clear();
    return error_;
}

PageFile openPageFile(const std::string& path) {
    // O_NONBLOCK keeps a FIFO planted at the name from blocking the open;
    // the checks below then refuse it.
    int descriptor = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        return PageFile();
    }
    struct stat status {};
    int error = 0;
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_nlink != 1) {
        error = EPERM;
    } else {
        int flags = fcntl(descriptor, F_GETFL);
        if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            ftruncate(descriptor, 0) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::close(descriptor);
        errno = error;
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
