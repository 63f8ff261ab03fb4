// Text-mode file descriptors: the way the engine and the job read the files
// they search. A CR LF pair reaches the reader as one LF (also when the pair
// is split between two reads), a lone CR stays, and the first 0x1A byte ends
// the data. Seeking to offset 0 makes the whole text readable again.
//
// Descriptors are small ints owned by the caller until textClose. Opening a
// file that cannot be opened (or is not a regular file) returns -1; every
// operation on -1 or on a closed descriptor fails with errno EBADF.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

namespace korvalin {

// Opens `path` read-only; -1 with errno set on failure.
int textOpen(const char* path);

// Opens `path`, a file a folder listing has just shown as a regular file of
// `listedSize` bytes, read-only: as textOpen, but the file's type is looked
// at only once a read brings more than `listedSize` bytes (one system call
// less for a file that is as it was listed). A file that has become
// something else meanwhile is refused there: the read fails with EINVAL
// (EISDIR for a folder, at the first read), and nothing beyond the listed
// size is delivered from it. -1 with errno set when the open fails.
int textOpenListed(const char* path, std::int64_t listedSize);

// Reads up to `size` translated bytes into `buffer`; returns the count,
// 0 at the end of the data, or -1 with errno set.
ssize_t textRead(int descriptor, void* buffer, std::size_t size);

// Only offset 0 from the start is supported; returns 0, or -1 with errno set.
off_t textSeek(int descriptor, off_t offset, int whence);

// The error number of the first read that failed since the open or the last
// seek, or 0 when none did (or the descriptor is not open).
int textReadError(int descriptor);

// Closes the descriptor; closing -1 does nothing and returns -1.
int textClose(int descriptor);

}  // namespace korvalin
