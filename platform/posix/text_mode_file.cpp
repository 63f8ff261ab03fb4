// Text-mode descriptors over POSIX files: the open and the raw reads; the
// line-end rules are shared (platform/text_mode_file.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/long_path.h"
#include "platform/text_mode_file.h"
#include "platform/text_mode_raw.h"

namespace korvalin {

ssize_t rawTextRead(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool rawTextRewind(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

int rawTextClose(int fd) {
    return ::close(fd);
}

namespace {

// Only regular files: a FIFO or a device could block the search or never
// end.
int rawTextTypeErrorOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

}  // namespace

int rawTextTypeError(int fd) {
    struct stat info;
    return ::fstat(fd, &info) != 0 ? errno : rawTextTypeErrorOf(info);
}

int textOpenListed(const char* path, std::int64_t listedSize) {
    // O_NONBLOCK: a FIFO that took the file's place must not hold up the
    // open; its reads then fail or end at once.
    const int fd = openAnyLength(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (!adoptListedTextDescriptor(fd, listedSize)) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

int textOpen(const char* path) {
    const int fd = openAnyLength(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    // Only regular files: a FIFO or a device could block the search or
    // never end. O_NONBLOCK above keeps the open itself from waiting; it
    // changes nothing for reads of a regular file, so it stays set.
    struct stat info;
    const int error = ::fstat(fd, &info) != 0 ? errno : rawTextTypeErrorOf(info);
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!adoptTextDescriptor(fd, static_cast<std::int64_t>(info.st_size))) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

}  // namespace korvalin
