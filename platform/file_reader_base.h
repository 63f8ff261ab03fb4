// FileReaderBase: what the POSIX and Win32 file readers share. A read that
// brings fewer bytes than asked once the size the file had at its open is
// reached has met the end, and the next read gives 0 without asking the
// system (one call less per file); a file that grows meanwhile is read to
// where it had grown then. Not for callers outside the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/reader.h"

namespace korvalin {

class FileReaderBase : public Reader {
public:
    // `size`: the file's size at the open (-1 when not known: every read
    // then asks the system until it gives 0).
    explicit FileReaderBase(std::int64_t size) : openSize_(size) {}

    std::ptrdiff_t read(void* buffer, std::size_t size) final;
    bool rewind() final;
    std::int64_t sizeAtOpen() const final { return openSize_; }

protected:
    // Up to `size` raw bytes; the count, 0 at the end of the file, or -1
    // with errno set.
    virtual std::ptrdiff_t readRaw(void* buffer, std::size_t size) = 0;
    // Back to the first byte; false with errno set on failure.
    virtual bool rewindRaw() = 0;

private:
    std::int64_t openSize_;
    std::int64_t offset_ = 0;  // raw bytes read since the open or the rewind
    bool ended_ = false;       // a read has met the end
};

}  // namespace korvalin
