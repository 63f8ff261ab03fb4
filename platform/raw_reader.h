// RawFile: a file opened read-only for its raw bytes (no line-end
// translation), used to look at the first bytes of a found file.
//
// The object owns its descriptor and closes it in close() or its destructor.
// Only regular files are opened: a FIFO, socket or device gives a file that
// is not open, as does a missing or unreadable one. POSIX has no sharing
// modes, so a file held open by another program opens normally here.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace korvalin {

class RawFile {
public:
    explicit RawFile(const std::string& path);
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile() { close(); }

    bool isOpen() const { return descriptor_ >= 0; }

    // Reads up to `size` bytes from the current position; fewer only at the
    // end of the file. Returns the count, or -1 with errno set on a read
    // error or when the file is not open.
    ssize_t read(void* buffer, std::size_t size);

    void close();

private:
    int descriptor_ = -1;
};

}  // namespace korvalin
