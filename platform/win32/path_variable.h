// The PATH variable's list of folders on Windows: one folder added or taken
// away with every other entry left exactly as it was (order, spelling,
// variables such as %SystemRoot%, empty entries), and the stored value in
// the registry edited whole, whatever its length. Entries are separated by
// ";" outside double quotes; two entries name the same folder when they
// are equal without regard to case (the system's ordinal rule), with
// surrounding quotes and trailing backslashes left out.
//
// Pure functions but editPathValue, which owns the key it opens for the
// call. Failures are returned as Win32 error codes (0: done).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace korvalin {

// `list` with ";" and `folder` at its end (in quotes when it holds ";"),
// or as it is when it holds the folder already; removing the folder again
// gives `list` back.
std::wstring addFolderToPathList(const std::wstring& list, const std::wstring& folder);

// `list` without any entry naming `folder`.
std::wstring removeFolderFromPathList(const std::wstring& list, const std::wstring& folder);

// The longest value a variable of the environment can hold.
constexpr std::size_t kLongestVariable = 32767;

// Reads the string value `name` of `root`\`subkey` whole (missing: empty),
// and stores edit(value) with the value's type kept (REG_EXPAND_SZ for a
// new one) when it differs; `changed` tells whether it was stored. A value
// that is not a string, or an edited one longer than kLongestVariable, is
// left alone (ERROR_INVALID_DATA, ERROR_FILENAME_EXCED_RANGE).
LONG editPathValue(HKEY root, const std::wstring& subkey, const std::wstring& name,
                   const std::function<std::wstring(const std::wstring&)>& edit, bool& changed);

// Tells the running programs (Explorer among them) that the environment in
// the registry has changed, so that programs started afterwards see it.
void announceEnvironmentChange();

}  // namespace korvalin
