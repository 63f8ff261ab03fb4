// The raw side of the page writer, given by each platform's file; the
// shared page_file.cpp buffers, flushes, closes and puts the page in place
// on top of it. Not for callers outside the platform layer.
//
// Descriptors are those the platform's openPageFile made. Failures return
// as stated; nothing here throws.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace korvalin {

// Writes up to `size` bytes; the count written (more than 0), or -1 with
// errno set. A write the system interrupted is tried again.
ssize_t rawPageWrite(int descriptor, const char* data, std::size_t size);

// Closes the descriptor (it is gone either way); 0, or the error number.
int rawPageClose(int descriptor);

// Removes a scratch file that will not become the page.
void removePageScratch(const std::string& path);

// Removes the file at `path` (never what a link there leads to); 0 when
// it is gone or was never there, else the error number.
int removePageFile(const std::string& path);

// True for the name of a page's scratch file in its folder:
// "<prefix><one character>.html.<six characters>" (the prefix "$RES$").
bool isPageScratchName(const std::string& name, const std::string& prefix);

// A scratch file whose writer is gone is removed only once it has not been
// written for this long: its writer may be between making it and taking
// hold of it, or between closing it and renaming it into place.
constexpr int kScratchQuietSeconds = 60;

// 0 when nothing is at `path` or the caller's own page is, else the error
// number that refuses it (EPERM for a link, a file of another kind, a file
// with a second name or another owner's file).
int pageMayBeReplaced(const std::string& path);

// Moves the scratch file onto the page's name, replacing what is there;
// 0, or the error number.
int movePageIntoPlace(const std::string& scratch, const std::string& page);

}  // namespace korvalin
