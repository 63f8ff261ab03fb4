// Win32 error codes as errno values, so that the layers above deal in one
// kind of error number, and the system's own text for either ("The system
// cannot find the path specified.", in the user's language). Pure apart from
// the system's message table.
#pragma once

#include <string>

namespace korvalin {

// The errno value closest to the Win32 error `error` (GetLastError); EIO
// for one with no closer match.
int errnoFromWin32(unsigned long error);

// The Win32 error that errnoFromWin32 turns into `errorNumber` most often;
// 0 for an errno value that no Win32 error becomes.
unsigned long win32FromErrno(int errorNumber);

// What the system says for the Win32 error `error` (FormatMessageW, the
// user's language), without its line end; "error N" when it has no text.
std::string win32ErrorText(unsigned long error);

}  // namespace korvalin
