// Win32 error codes as errno values, so that a reason reads the same on
// every platform ("Permission denied", "No such file or directory"). Pure.
#pragma once

namespace korvalin {

// The errno value closest to the Win32 error `error` (GetLastError); EIO
// for one with no closer match.
int errnoFromWin32(unsigned long error);

}  // namespace korvalin
