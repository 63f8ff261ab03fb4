#include "platform/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace korvalin {

void PageFile::discard() {
    if (scratchPath_.empty()) {
        close();
        return;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    ::unlink(scratchPath_.c_str());
    scratchPath_.clear();
    buffer_.clear();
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

namespace {

// 0 when nothing is at `path` or the caller's own page is, else the errno
// that refuses it (EPERM for a link, a file of another kind or another
// owner's file, or a file with a second name). A link count of 0 is a page
// that another run's rename replaced while this look was under way: it has
// no name left, so it is nobody's other file.
int pageMayBeReplaced(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink > 1) {
        return EPERM;
    }
    return 0;
}

}  // namespace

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
    if (!scratchPath_.empty()) {
        if (error_ == 0) {
            error_ = pageMayBeReplaced(pagePath_);
        }
        if (error_ == 0 && ::rename(scratchPath_.c_str(), pagePath_.c_str()) != 0) {
            error_ = errno;
        }
        if (error_ != 0) {
            ::unlink(scratchPath_.c_str());
        }
        scratchPath_.clear();
    }
    return error_;
}

PageFile openPageFile(const std::string& path) {
    if (int refused = pageMayBeReplaced(path)) {
        errno = refused;
        return PageFile();
    }
    // A name of its own in the page's folder: mkostemp creates it anew
    // (never through a link) with mode 0600.
    std::string scratch = path + ".XXXXXX";
    const int descriptor = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return PageFile();
    }
    return PageFile(descriptor, scratch, path);
}

}  // namespace korvalin
