#include "platform/file_reader_base.h"

#include <cerrno>

namespace korvalin {

std::ptrdiff_t FileReaderBase::read(void* buffer, std::size_t size) {
    if (ended_) {
        return 0;
    }
    const std::ptrdiff_t n = readRaw(buffer, size);
    if (n >= 0) {
        offset_ += n;
        // A size of 0 tells nothing: files of the system's own (such as
        // those below /proc) show 0 and deliver a page per read.
        if (openSize_ > 0 && static_cast<std::size_t>(n) < size && offset_ >= openSize_) {
            ended_ = true;
        }
    }
    return n;
}

bool FileReaderBase::rewind() {
    if (!rewindRaw()) {
        return false;
    }
    offset_ = 0;
    ended_ = false;
    return true;
}

}  // namespace korvalin
