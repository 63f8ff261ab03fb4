/*
 * Adds or removes one folder in a PATH-style list and edits such a list stored in the registry.
 * entries splits a list into views at unquoted ";". bare strips an entry to its folder text, and
 * sameFolder compares two entries through it; the add and remove functions match existing entries
 * with sameFolder. editPathValue reads the stored value, passes it through the caller's edit, and
 * writes it back only when the text differs. announceEnvironmentChange is the broadcast to send
 * after a stored change.
 */
#include "platform/win32/path_variable.h"

#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvalin {

namespace {

// Lets KeyHandle close the key on each return path of editPathValue.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The entries of `list`: split at ";" outside double quotes. Joined again
// with ";" they give `list` back.
std::vector<std::wstring_view> entries(std::wstring_view list) {
    std::vector<std::wstring_view> out;
    std::size_t start = 0;
    bool quoted = false;
    // Each '"' toggles quoting, so ';' inside quotes stays in its entry: a;"b;c";d gives a, "b;c",
    // d.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == L'"') {
            quoted = !quoted;
        } else if (list[i] == L';' && !quoted) {
            out.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is always pushed, so "" gives one empty entry and "a;" gives a and an empty
    // entry; this keeps the round trip exact.
    out.push_back(list.substr(start));
    return out;
}

// `entry` as a folder: without surrounding quotes and trailing backslashes.
std::wstring_view bare(std::wstring_view entry) {
    // The size check keeps a lone '"' from counting as both quotes.
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
        entry = entry.substr(1, entry.size() - 2);
    }
    // "C:\Tools\\" becomes C:\Tools, and "C:\" becomes C:.
    while (!entry.empty() && entry.back() == L'\\') {
        entry.remove_suffix(1);
    }
    return entry;
}

bool sameFolder(std::wstring_view a, std::wstring_view b) {
    a = bare(a);
    b = bare(b);
    // Empty entries match only each other, so removing folder "" drops every empty entry.
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty();
    }
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring addFolderToPathList(const std::wstring& list, const std::wstring& folder) {
    for (std::wstring_view entry : entries(list)) {
        if (sameFolder(entry, folder)) {
            return list;
        }
    }
    // Quoted so that entries() keeps a folder holding ';' whole.
    const std::wstring entry =
        folder.find(L';') != std::wstring::npos ? L"\"" + folder + L"\"" : folder;
    // Always a separator of its own, so that taking the folder away gives
    // the list back as it was, a trailing ";" and all.
    return list.empty() ? entry : list + L";" + entry;
}

std::wstring removeFolderFromPathList(const std::wstring& list, const std::wstring& folder) {
    std::wstring out;
    bool first = true;
    for (std::wstring_view entry : entries(list)) {
        // Every matching entry is dropped, duplicates included; ";" is written only between kept
        // ones. For example, "a;B;b\" without "b" gives "a".
        if (!sameFolder(entry, folder)) {
            if (!first) {
                out += L';';
            }
            out += entry;
            first = false;
        }
    }
    return out;
}

LONG editPathValue(HKEY root, const std::wstring& subkey, const std::wstring& name,
                   const std::function<std::wstring(const std::wstring&)>& edit, bool& changed) {
    changed = false;
    HKEY opened = nullptr;
    LONG error = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    const KeyHandle key(opened);

    // The value may grow between the two calls: ask again until it fits.
    DWORD type = REG_EXPAND_SZ;
    std::wstring value;
    std::vector<BYTE> bytes(4096);
    for (;;) {
        DWORD size = static_cast<DWORD>(bytes.size());
        error = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, bytes.data(), &size);
        if (error == ERROR_MORE_DATA) {
            // The reported size, plus one character of room, and the query is asked again.
            bytes.resize(size + sizeof(wchar_t));
            continue;
        }
        // A missing value is read as empty and, when written, gets REG_EXPAND_SZ.
        if (error == ERROR_FILE_NOT_FOUND) {
            type = REG_EXPAND_SZ;
            break;
        }
        if (error != ERROR_SUCCESS) {
            return error;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            return ERROR_INVALID_DATA;
        }
        // size is in bytes; the stored NUL terminators are dropped so the comparison with the
        // edited text is exact.
        value.assign(reinterpret_cast<const wchar_t*>(bytes.data()), size / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') {
            value.pop_back();
        }
        break;
    }

    const std::wstring edited = edit(value);
    if (edited == value) {
        return ERROR_SUCCESS;
    }
    if (edited.size() > kLongestVariable) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    // The byte count includes the terminating NUL.
    error = RegSetValueExW(key.get(), name.c_str(), 0, type,
                           reinterpret_cast<const BYTE*>(edited.c_str()),
                           static_cast<DWORD>((edited.size() + 1) * sizeof(wchar_t)));
    changed = error == ERROR_SUCCESS;
    return error;
}

void announceEnvironmentChange() {
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG and the 5000 ms limit keep a hung window from blocking the call; result is
    // not read.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace korvalin
