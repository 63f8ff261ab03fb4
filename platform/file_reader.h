// Files opened for reading their bytes, as the engine's readers
// (engine/reader.h): raw bytes, no line-end rules (the engine's
// TextModeReader adds those). The caller owns the reader; destroying it
// closes the file. The file is never inherited by a program the search
// starts.
//
// Only regular files are opened (files on disk on Windows): a failure gives
// null with errno set (ENOENT, EACCES, EISDIR for a folder, EINVAL for a
// FIFO, device or socket, whose open never waits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader.h"

namespace korvalin {

std::unique_ptr<Reader> openFileReader(const std::string& path);

// Opens `path`, a file a folder listing has just shown as a regular file of
// `listedSize` bytes: as openFileReader, but the file's type is looked at
// only once a read brings more than `listedSize` bytes (one system call
// less for a file that is as it was listed). A file that has become
// something else meanwhile is refused there: the read fails with EINVAL
// (EISDIR for a folder, at the first read), and nothing beyond the listed
// size is delivered from it.
std::unique_ptr<Reader> openListedFileReader(const std::string& path, std::int64_t listedSize);

}  // namespace korvalin
