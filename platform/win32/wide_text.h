// UTF-8 inside the program, UTF-16 at the Win32 API: the conversions, and
// the long-path form handed to the file API. Pure functions; they own
// nothing. Bytes that are not UTF-8 (and lone surrogates coming back) become
// U+FFFD, so a name that cannot be converted never names another file.
#pragma once

#include <string>

namespace korvalin {

// The UTF-16 form of the UTF-8 `text`.
std::wstring toWide(const std::string& text);

// The UTF-8 form of the `length` UTF-16 units at `text`.
std::string toUtf8(const wchar_t* text, std::size_t length);
std::string toUtf8(const std::wstring& text);

// `path` (absolute) in the "\\?\" form that lifts the MAX_PATH limit, made
// normal first ("." and ".." resolved, "/" as a backslash), since the system
// takes a prefixed path as it is: "C:\a" becomes "\\?\C:\a", "C:/a/./b/../c"
// becomes "\\?\C:\a\c", "\\server\share" becomes "\\?\UNC\server\share";
// other paths (relative, already prefixed) are only converted.
std::wstring toLongPath(const std::string& path);

}  // namespace korvalin
