/*
 * Opens a file of any path length read-only, keeping the descriptor only when fstat shows a
 * regular file. read loops until `size` bytes or end of file, retrying interrupted reads; rewind
 * seeks to byte 0; close gives the descriptor up once and sets it to -1, after which read and
 * rewind fail with EBADF.
 */
#include "platform/raw_reader.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/long_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace korvalin {

RawFile::RawFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO that took a found file's place must not
    // wait for a writer; the type check below then refuses it.
    Descriptor descriptor(openAnyLength(path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!descriptor) {
        return;
    }
    struct stat status {};
    int error = 0;
    if (fstat(descriptor.get(), &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = EINVAL;
    }
    if (error != 0) {
        errno = error;  // the descriptor's close keeps it
        return;
    }
    // Taken only on success; on an earlier return the Descriptor closes it and descriptor_ stays
    // -1, so isOpen() is false.
    descriptor_ = descriptor.release();
}

std::ptrdiff_t RawFile::read(void* buffer, std::size_t size) {
    if (descriptor_ < 0) {
        errno = EBADF;
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got =
            retryOnInterrupt([&] { return ::read(descriptor_, out + total, size - total); });
        if (got < 0) {
            return -1;
        }
        // End of file: the short count so far is returned, 0 when already at the end.
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(total);
}

bool RawFile::rewind() {
    if (descriptor_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::lseek(descriptor_, 0, SEEK_SET) == 0;
}

void RawFile::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace korvalin
