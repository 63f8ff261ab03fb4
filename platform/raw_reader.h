// RawFile: a file opened read-only for its raw bytes (no line-end
// translation) with no sharing, the reader behind the environment's
// openExclusiveReader (platform/environment.h).
//
// The object owns its descriptor and closes it in close() or its destructor.
// Only regular files are opened: a FIFO, socket or device gives a file that
// is not open, as does a missing or unreadable one, with errno set. On
// Windows the file is opened with no sharing, so a file another program
// holds open does not open; POSIX has no sharing modes, so such a file
// opens normally there.
#pragma once

#include <cstddef>
#include <string>

#include "engine/reader.h"

namespace korvalin {

class RawFile final : public Reader {
public:
    explicit RawFile(const std::string& path);
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile() override { close(); }

    bool isOpen() const { return descriptor_ >= 0; }

    // Reads up to `size` bytes from the current position; fewer only at the
    // end of the file. Returns the count, or -1 with errno set on a read
    // error or when the file is not open.
    std::ptrdiff_t read(void* buffer, std::size_t size) override;
    // Back to the first byte; false with errno set (EBADF when not open).
    bool rewind() override;

    void close();

private:
    int descriptor_ = -1;
};

}  // namespace korvalin
