// The raw side of text-mode descriptors, given by each platform's file; the
// shared text_mode_file.cpp keeps the per-descriptor state and applies the
// line-end rules on top. Not for callers outside the platform layer.
//
// A descriptor is an int the platform opened; it stays open until
// rawTextClose. Failures return as stated with errno set.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace korvalin {

// Starts the text-mode state of a descriptor the platform has just opened,
// with the file's size at the open (-1 when it is not known: every read
// then asks the system until it gives 0). False (errno EMFILE) when the
// number is beyond what the table can hold; the caller then closes the
// descriptor and fails the open.
bool adoptTextDescriptor(int descriptor, std::int64_t size);

// As adoptTextDescriptor for a descriptor whose type was not looked at:
// once a read brings more than `listedSize` bytes, rawTextIsRegular decides
// whether reading goes on.
bool adoptListedTextDescriptor(int descriptor, std::int64_t listedSize);

// 0 when the descriptor is a regular file, else the error number to fail
// with (EISDIR for a folder, EINVAL for anything else, or the look's own).
int rawTextTypeError(int descriptor);

// Up to `size` raw bytes; the count, 0 at the end of the file, or -1.
ssize_t rawTextRead(int descriptor, void* buffer, std::size_t size);

// Back to the first byte; false on failure.
bool rawTextRewind(int descriptor);

// Closes the descriptor; 0, or -1 on failure (it is gone either way).
int rawTextClose(int descriptor);

}  // namespace korvalin
