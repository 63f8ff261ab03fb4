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

// Opens `path`, a file a folder listing has shown as a regular file of
// `listedSize` bytes: as openFileReader, which looks at what it opened
// before the first read, so a file that has become something else since
// the listing (a folder, a link to a device, a FIFO) is refused at the
// open. The listed size is not trusted.
std::unique_ptr<Reader> openListedFileReader(const std::string& path, std::int64_t listedSize);

class FolderAnchor;  // platform/file_system.h

// The same for a file the listing of `folder` showed as `name` (`path` is
// its full path): opened relative to the folder's descriptor on POSIX,
// which spares the system a walk of every folder on the path; by `path` on
// Windows. The folder is borrowed for the call.
#ifndef _WIN32
// POSIX: the stamp of the file `name` in `folder` (or at `path` when
// `folder` is null), links followed, as the open would find it; false
// when it cannot be looked at or is no regular file.
bool listedFileStamp(const FolderAnchor* folder, const char* name, const std::string& path,
                     FileStamp* stamp);
#endif
std::unique_ptr<Reader> openListedFileReaderIn(const FolderAnchor& folder, const char* name,
                                               const std::string& path, std::int64_t listedSize);

}  // namespace korvalin
