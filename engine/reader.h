// Reader: where the engine's bytes come from. The engine declares it and
// reads through it only; files on disk, a text-mode view of another reader
// and the readers of tests implement it.
//
// One thread uses a reader at a time. Whoever opened a reader owns it;
// destroying it releases what it holds (a file is closed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

// What identifies a file's contents for an index: its size, its times of
// modification and of change (nanoseconds) and its identity on the system.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp& other) const {
        return size == other.size && modified == other.modified && changed == other.changed &&
               device == other.device && inode == other.inode;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class Reader {
public:
    virtual ~Reader() = default;
    // Reads up to `size` bytes into `buffer`: the count (at least 1 when
    // `size` is), 0 at the end of the data, or -1 with errno set.
    virtual std::ptrdiff_t read(void* buffer, std::size_t size) = 0;
    // Goes back to the first byte: true, or false with errno set.
    virtual bool rewind() = 0;
    // The size of the data as its source knew it when it was opened (a
    // file's size at its open), or -1 when not known. Only a hint: the
    // reads tell where the data ends.
    virtual std::int64_t sizeAtOpen() const { return -1; }
    // The file's stamp as the system tells it now, for a reader of a file;
    // false when the source has none (or the look fails).
    virtual bool stamp(FileStamp* out) const {
        (void)out;
        return false;
    }
};

}  // namespace korvalin
